#include "framework/download_names.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>

namespace nimbra::framework {
namespace {

// `stem` + `suffix` within 255 bytes: the stem is cut, never inside a UTF-8 character.
std::string fit(std::string stem, const std::string& suffix) {
  if (stem.size() + suffix.size() <= kMaxFileNameBytes) return stem + suffix;
  std::size_t keep = suffix.size() >= kMaxFileNameBytes ? 0 : kMaxFileNameBytes - suffix.size();
  while (keep > 0 && (static_cast<unsigned char>(stem[keep]) & 0xC0) == 0x80) --keep;
  stem.resize(keep);
  return stem + suffix;
}

// A name's stem and extension; the extension is what follows the last dot, unless the name
// starts with it.
std::pair<std::string, std::string> split_extension(const std::string& name) {
  const std::size_t dot = name.find_last_of('.');
  if (dot == std::string::npos || dot == 0) return {name, ""};
  return {name.substr(0, dot), name.substr(dot)};
}

}  // namespace

std::string safe_file_name(std::string_view suggested) {
  const std::size_t slash = suggested.find_last_of('/');
  std::string name(suggested.substr(slash == std::string_view::npos ? 0 : slash + 1));
  std::erase(name, '\0');
  if (name.empty() || name == "." || name == "..") return "download";
  auto [stem, extension] = split_extension(name);
  if (extension.size() >= kMaxFileNameBytes) return fit(name, "");
  return fit(std::move(stem), extension);
}

std::string numbered_name(const std::string& name, int n) {
  if (n == 0) return name;
  auto [stem, extension] = split_extension(name);
  return fit(std::move(stem), " (" + std::to_string(n) + ")" + extension);
}

std::optional<std::filesystem::path> claim_free_name(const std::filesystem::path& folder, const std::string& name,
                                                     const std::function<int(const std::filesystem::path&)>& take) {
  for (int n = 0; n < 10000; ++n) {
    const int error = take(folder / numbered_name(name, n));
    if (error == 0) return folder / numbered_name(name, n);
    if (error != EEXIST) {
      errno = error;
      return std::nullopt;
    }
  }
  errno = EEXIST;
  return std::nullopt;
}

std::optional<std::filesystem::path> move_to_free_name(const std::filesystem::path& source,
                                                       const std::filesystem::path& folder,
                                                       const std::string& name) {
  return claim_free_name(folder, name, [&](const std::filesystem::path& target) {
    // RENAME_NOREPLACE takes the name atomically or fails when it exists: two downloads that
    // finish together never get the same name and no file is ever replaced.
    if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // A file system without RENAME_NOREPLACE: a hard link is just as exclusive.
    if (::link(source.c_str(), target.c_str()) != 0) return errno;
    ::unlink(source.c_str());
    return 0;
  });
}

}  // namespace nimbra::framework
