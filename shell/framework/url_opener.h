// The URL opener plugin: opens addresses with the desktop's default handler, offers the page the
// open-URL command within the permission set's URL scope, and routes link clicks that would open
// a new window (or are made with Ctrl or Shift held) to that command.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "framework/application.h"

typedef struct _GdkAppLaunchContext GdkAppLaunchContext;

namespace nimbra::framework {

// The native open operation: nothing on success, else the reason.
using OpenOperation = std::function<std::optional<std::string>(const std::string& url)>;

// The desktop's launch context for starting a program on behalf of the user: the display, and
// the time of the user's last input (startup notification / activation).
struct LaunchContextUnref {
  void operator()(GdkAppLaunchContext* context) const;
};
using LaunchContext = std::unique_ptr<GdkAppLaunchContext, LaunchContextUnref>;
LaunchContext desktop_launch_context();

// GIO's default handler for the URL's scheme, launched with the desktop's launch context.
std::optional<std::string> open_with_default_handler(const std::string& url);

class UrlOpener final : public Plugin {
 public:
  explicit UrlOpener(OpenOperation open = open_with_default_handler) : open_(std::move(open)) {}

  std::optional<std::string> open(const std::string& url) const { return open_(url); }

  std::string_view family() const override { return "opener"; }
  std::vector<std::string> page_scripts() const override;
  bool handle(Invocation& invocation, Application& app) override;

 private:
  OpenOperation open_;
};

}  // namespace nimbra::framework
