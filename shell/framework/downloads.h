// Downloads that lose nothing: every finished download lands in the user's download folder under
// its suggested name, or under "name (1).ext", "name (2).ext", … when that name is taken.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

typedef struct _WebKitWebContext WebKitWebContext;

namespace nimbra::framework {

// The XDG download folder, or ~/Downloads (created when missing) where none is configured.
std::filesystem::path download_folder();

// A name that is safe as one file name in a folder: the last path component, never empty,
// "." or "..".
std::string safe_file_name(std::string_view suggested);

// Candidate `n` for a name: 0 gives the name itself, n gives "stem (n).ext".
std::string numbered_name(const std::string& name, int n);

// Moves `source` to the first free candidate name in `folder` without ever replacing a file,
// also when another download finishes at the same moment. The final path, or nothing.
std::optional<std::filesystem::path> move_to_free_name(const std::filesystem::path& source,
                                                       const std::filesystem::path& folder,
                                                       const std::string& name);

// Handles every download of the web context this way. A download is written to a hidden
// partial file first, so a failed one leaves nothing under its final name.
void attach_download_handling(WebKitWebContext* context);

}  // namespace nimbra::framework
