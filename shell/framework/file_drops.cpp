/*
 * Keeps the URI list of the drag in progress and turns it into JSON file descriptions with
 * one-time addresses when the page asks. It also hands each file's details out once when its
 * address is fetched. capture replaces the list, take consumes it and fills offered_, and claim
 * removes the entry it returns. As a result, every address serves a single fetch. URIs are
 * compared as converted file paths, so two spellings of one file still match.
 */
#include "framework/file_drops.h"

#include <unistd.h>

#include <gio/gio.h>

#include "framework/assets.h"
#include "framework/random_token.h"

namespace nimbra::framework {
namespace {

// Only file URIs convert; any other scheme, or a malformed URI, yields nothing.
std::optional<std::string> path_of_uri(std::string_view uri) {
  const std::string text(uri);
  gchar* path = g_filename_from_uri(text.c_str(), nullptr, nullptr);
  if (!path) return std::nullopt;
  std::string result(path);
  g_free(path);
  return result;
}

std::optional<DroppedFile> readable_file(const std::string& path) {
  GFile* file = g_file_new_for_path(path.c_str());
  // Only the type and size are queried; a file that has vanished makes the query fail, and the
  // file is skipped.
  GFileInfo* info = g_file_query_info(file, G_FILE_ATTRIBUTE_STANDARD_TYPE "," G_FILE_ATTRIBUTE_STANDARD_SIZE,
                                      G_FILE_QUERY_INFO_NONE, nullptr, nullptr);
  g_object_unref(file);
  if (!info) return std::nullopt;
  const bool regular = g_file_info_get_file_type(info) == G_FILE_TYPE_REGULAR;
  const std::uint64_t size = static_cast<std::uint64_t>(g_file_info_get_size(info));
  g_object_unref(info);
  // Directories, special files and files this process may not read are left out, after the info
  // object has been released.
  if (!regular || ::access(path.c_str(), R_OK) != 0) return std::nullopt;

  DroppedFile dropped{.path = path, .size = size};
  gchar* name = g_filename_display_basename(path.c_str());
  dropped.name = name;
  g_free(name);
  gchar* guessed = g_content_type_guess(path.c_str(), nullptr, 0, nullptr);
  gchar* mime = guessed ? g_content_type_get_mime_type(guessed) : nullptr;
  // A type nobody registered stays empty, as a browser leaves it.
  if (mime && std::string_view(mime) != "application/octet-stream") dropped.mime_type = mime;
  g_free(mime);
  g_free(guessed);
  return dropped;
}

}  // namespace

void FileDrops::capture(std::vector<std::string> uris) { uris_ = std::move(uris); }

bool FileDrops::is_dropped_uri(std::string_view uri) const {
  const std::optional<std::string> path = path_of_uri(uri);
  if (!path) return false;
  for (const std::string& dropped : uris_) {
    // Comparing converted paths rather than URI text lets differently escaped URIs of one file
    // match; an entry that does not convert gives nullopt, which never equals a real path.
    if (path_of_uri(dropped) == path) return true;
  }
  return false;
}

nlohmann::json FileDrops::take() {
  nlohmann::json files = nlohmann::json::array();
  if (uris_.empty()) return files;
  // Addresses of an earlier drop that the page never fetched lapse with the next one.
  offered_.clear();
  // There is one token per drop, and entries are numbered by their position in the result, so
  // skipped files leave no gap. For example, three URIs with the second unreadable give <token>/0
  // and <token>/1.
  const std::string token = random_token();
  for (const std::string& uri : uris_) {
    const std::optional<std::string> path = path_of_uri(uri);
    if (!path) continue;
    std::optional<DroppedFile> file = readable_file(*path);
    if (!file) continue;
    const std::string address = std::string(kDropPathPrefix) + token + "/" + std::to_string(files.size());
    files.push_back({{"url", std::string(kAppOrigin) + address},
                     {"name", file->name},
                     {"type", file->mime_type},
                     {"size", file->size}});
    offered_.emplace(address, std::move(*file));
  }
  // Once the list is cleared, a second take before the next capture returns an empty array early
  // and leaves offered_ untouched.
  uris_.clear();
  return files;
}

std::optional<DroppedFile> FileDrops::claim(std::string_view path) {
  const auto found = offered_.find(path);
  if (found == offered_.end()) return std::nullopt;
  // Moving the file out and erasing its entry makes a second claim of the same path return
  // nothing.
  DroppedFile file = std::move(found->second);
  offered_.erase(found);
  return file;
}

}  // namespace nimbra::framework
