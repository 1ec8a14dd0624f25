// File names for downloads: safe in one folder, within the file system's 255 bytes, and never
// taken twice.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace nimbra::framework {

// The longest file name Linux file systems take, in bytes.
inline constexpr std::size_t kMaxFileNameBytes = 255;

// A name that is safe as one file name in a folder: the last path component, never empty, "."
// or "..", and at most 255 bytes (the stem is shortened, the extension kept).
std::string safe_file_name(std::string_view suggested);

// Candidate `n` for a name: 0 gives the name itself, n gives "stem (n).ext", with the stem
// shortened where the number would take the name past 255 bytes.
std::string numbered_name(const std::string& name, int n);

// Gives a file the first free candidate name in `folder`: `take` puts the file at a path and
// returns 0, or the errno of its failure (EEXIST moves on to the next candidate). The final
// path, or nothing with errno telling why.
std::optional<std::filesystem::path> claim_free_name(const std::filesystem::path& folder, const std::string& name,
                                                     const std::function<int(const std::filesystem::path&)>& take);

// Moves `source` to the first free candidate name in `folder` without ever replacing a file,
// also when another download finishes at the same moment.
std::optional<std::filesystem::path> move_to_free_name(const std::filesystem::path& source,
                                                       const std::filesystem::path& folder,
                                                       const std::string& name);

}  // namespace nimbra::framework
