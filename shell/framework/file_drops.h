// Files dropped on a web view, handed to its top-frame page once through one-time addresses of
// the app origin. WebKitGTK withholds dropped files from pages, so the framework captures the
// paths natively and the page's drop is dispatched again with the files fetched from here.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace nimbra::framework {

// Path prefix of the one-time addresses at the app origin.
inline constexpr std::string_view kDropPathPrefix = "/.nimbra-drop/";

struct DroppedFile {
  std::string path;
  std::string name;       // for display, valid UTF-8
  std::string mime_type;  // guessed from the name, as browsers type dropped files
  std::uint64_t size = 0;
};

class FileDrops {
 public:
  // The URI list of the drag in progress; replaces the one before.
  void capture(std::vector<std::string> uris);

  // Whether `uri` names a file of the drag in progress.
  bool is_dropped_uri(std::string_view uri) const;

  // The readable regular files of the drag in progress, each with a one-time address
  // (`url`, `name`, `type`, `size`, `lastModified`); the drag is used up. Directories, unreadable
  // and vanished files are left out.
  nlohmann::json take();

  // The file behind a one-time address path ("/.nimbra-drop/<token>/<n>"), once.
  std::optional<DroppedFile> claim(std::string_view path);

 private:
  std::vector<std::string> uris_;
  std::map<std::string, DroppedFile, std::less<>> offered_;
};

}  // namespace nimbra::framework
