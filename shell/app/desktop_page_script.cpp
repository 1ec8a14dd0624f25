#include "app/desktop_page_script.h"

#include <string_view>

#include "app/hub_origin.h"

namespace nimbra::app {

namespace generated {
// The bytes of lut-generator/desktop.js, embedded at build time.
extern const std::string_view desktop_script_file;
}  // namespace generated

namespace {

// The script file holds this mark where the hub origin belongs, so the origin is written down
// only once, in HUB_PREFIX, and the page and the shell can never disagree on it.
constexpr std::string_view kHubOriginMark = "@NIMBRA_HUB_ORIGIN@";

std::string with_hub_origin(std::string_view file) {
  const std::string_view origin = HUB_PREFIX.substr(0, HUB_PREFIX.size() - 1);
  std::string text;
  text.reserve(file.size());
  for (std::size_t from = 0;;) {
    const std::size_t at = file.find(kHubOriginMark, from);
    if (at == std::string_view::npos) {
      text.append(file.substr(from));
      return text;
    }
    text.append(file.substr(from, at - from)).append(origin);
    from = at + kHubOriginMark.size();
  }
}

}  // namespace

const std::string& desktop_page_script() {
  static const std::string script = with_hub_origin(generated::desktop_script_file);
  return script;
}

}  // namespace nimbra::app
