// What became of each download, for the page that started it: a page hands a download over and
// learns nothing more, yet only the window knows whether the file was saved, and under which
// name (a taken name gets a number). Outcomes are kept by the address that was downloaded; a
// page's own data has a blob: address of its own for every download.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

namespace nimbra::framework {

struct DownloadOutcome {
  bool saved = false;
  std::string file_name;  // saved: the name the file has in the download folder
  std::string message;    // not saved: the first line of the message the user was shown

  // {"saved": true, "name": …} or {"saved": false, "message": …}
  nlohmann::json to_json() const;
};

// Lives on the main loop: downloads end there and page calls arrive there.
class DownloadOutcomes {
 public:
  // Called once with the outcome, or with nothing when it is given up (see kKept).
  using Listener = std::function<void(const std::optional<DownloadOutcome>&)>;

  // How many outcomes nobody asked for, and how many questions not yet answered, are kept; the
  // oldest go first. A page asks right after it hands a download over, so either wait is short.
  static constexpr std::size_t kKept = 64;

  // Records how the download of `address` ended, and tells whoever asked for it.
  void settle(const std::string& address, DownloadOutcome outcome);

  // Tells `listener` how the download of `address` ended: at once when it has, else when it does.
  void when_settled(const std::string& address, Listener listener);

 private:
  std::deque<std::pair<std::string, DownloadOutcome>> unclaimed_;
  std::deque<std::pair<std::string, Listener>> waiting_;
};

}  // namespace nimbra::framework
