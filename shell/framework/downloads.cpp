#include "framework/downloads.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>

#include <webkit2/webkit2.h>

#include "framework/random_token.h"

namespace nimbra::framework {
namespace {

struct DownloadState {
  std::filesystem::path folder;
  std::string name;
  std::filesystem::path partial;
  bool failed = false;
};

gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer data) {
  auto* state = static_cast<DownloadState*>(data);
  state->folder = download_folder();
  state->name = safe_file_name(suggested ? suggested : "");
  state->partial = state->folder / ("." + state->name + "." + random_token() + ".part");
  webkit_download_set_destination(download, state->partial.c_str());
  return TRUE;
}

void on_failed(WebKitDownload*, GError*, gpointer data) { static_cast<DownloadState*>(data)->failed = true; }

void on_finished(WebKitDownload*, gpointer data) {
  auto* state = static_cast<DownloadState*>(data);
  if (state->partial.empty()) return;
  std::error_code ignored;
  if (state->failed || !move_to_free_name(state->partial, state->folder, state->name))
    std::filesystem::remove(state->partial, ignored);
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer) {
  auto* state = new DownloadState();
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), state);
  g_signal_connect(download, "failed", G_CALLBACK(on_failed), state);
  g_signal_connect_data(download, "finished", G_CALLBACK(on_finished), state,
                        +[](gpointer data, GClosure*) { delete static_cast<DownloadState*>(data); },
                        GConnectFlags(0));
}

}  // namespace

std::filesystem::path download_folder() {
  const char* configured = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  std::filesystem::path folder =
      configured ? std::filesystem::path(configured) : std::filesystem::path(g_get_home_dir()) / "Downloads";
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
  return folder;
}

std::string safe_file_name(std::string_view suggested) {
  std::string name(suggested.substr(suggested.find_last_of('/') == std::string_view::npos
                                        ? 0
                                        : suggested.find_last_of('/') + 1));
  std::erase(name, '\0');
  if (name.empty() || name == "." || name == "..") return "download";
  return name;
}

std::string numbered_name(const std::string& name, int n) {
  if (n == 0) return name;
  // The extension is what follows the last dot, unless the name starts with it.
  const std::size_t dot = name.find_last_of('.');
  const bool has_extension = dot != std::string::npos && dot != 0;
  const std::string stem = has_extension ? name.substr(0, dot) : name;
  const std::string extension = has_extension ? name.substr(dot) : "";
  return stem + " (" + std::to_string(n) + ")" + extension;
}

std::optional<std::filesystem::path> move_to_free_name(const std::filesystem::path& source,
                                                       const std::filesystem::path& folder,
                                                       const std::string& name) {
  for (int n = 0; n < 10000; ++n) {
    const std::filesystem::path target = folder / numbered_name(name, n);
    // RENAME_NOREPLACE takes the name atomically or fails when it exists: two downloads that
    // finish together never get the same name and no file is ever replaced.
    if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return target;
    if (errno == EEXIST) continue;
    if (errno != EINVAL && errno != ENOSYS) return std::nullopt;
    // A file system without RENAME_NOREPLACE: a hard link is just as exclusive.
    if (::link(source.c_str(), target.c_str()) == 0) {
      ::unlink(source.c_str());
      return target;
    }
    if (errno != EEXIST) return std::nullopt;
  }
  return std::nullopt;
}

void attach_download_handling(WebKitWebContext* context) {
  g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), nullptr);
}

}  // namespace nimbra::framework
