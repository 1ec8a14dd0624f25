/*
 * Creates the file a download is written to: an O_TMPFILE file in the destination folder where the
 * file system allows it, otherwise a hidden file with a random name. publish later gives that file
 * its final name without overwriting anything. The destructor closes the descriptor and unlinks a
 * hidden file that was never published, so an abandoned download leaves no named file.
 */
#include "framework/partial_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "framework/download_names.h"
#include "framework/random_token.h"

namespace nimbra::framework {

std::variant<PartialFile, int> PartialFile::create(const std::filesystem::path& folder, bool unnamed) {
  // With unnamed false, fd stays -1 and creation goes straight to the hidden-name path.
  const int fd = unnamed ? ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666) : -1;
  if (fd >= 0) {
    // Another process (WebKit's network process) writes the file: it opens it through ours.
    return PartialFile(folder, fd, "/proc/" + std::to_string(::getpid()) + "/fd/" + std::to_string(fd), false);
  }
  // Only the errors meaning the file system offers no unnamed files fall through to a hidden name.
  // Any other failure, such as a missing folder or no write permission, is returned as its errno.
  if (unnamed && errno != EOPNOTSUPP && errno != EISDIR) return errno;
  const std::filesystem::path hidden = folder / (".nimbra-" + random_token().substr(0, 16) + ".part");
  // O_EXCL makes creation fail rather than reuse an existing file. The descriptor is closed at
  // once because the writer opens the path itself.
  const int created = ::open(hidden.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
  if (created < 0) return errno;
  ::close(created);
  return PartialFile(folder, -1, hidden, true);
}

PartialFile::PartialFile(std::filesystem::path folder, int fd, std::string path, bool named)
    : folder_(std::move(folder)), fd_(fd), path_(std::move(path)), named_(named) {}

PartialFile::PartialFile(PartialFile&& other) noexcept
    : folder_(std::move(other.folder_)),
      fd_(std::exchange(other.fd_, -1)),
      path_(std::move(other.path_)),
      named_(std::exchange(other.named_, false)) {}

PartialFile::~PartialFile() {
  if (fd_ >= 0) ::close(fd_);
  if (named_) ::unlink(path_.c_str());
}

std::variant<std::filesystem::path, int> PartialFile::publish(const std::string& name) {
  std::optional<std::filesystem::path> target;
  if (named_) {
    target = move_to_free_name(path_, folder_, name);
    // Once the file has its final name, the destructor must no longer unlink it.
    if (target) named_ = false;
  } else {
    // Linking through /proc needs no privilege, unlike linkat with AT_EMPTY_PATH; like a rename
    // without replacing, it fails when the name exists.
    const std::string self = "/proc/self/fd/" + std::to_string(fd_);
    // The callback reports the link's errno, which is EEXIST when a candidate name is already
    // taken.
    target = claim_free_name(folder_, name, [&](const std::filesystem::path& at) {
      return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, at.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
    });
  }
  if (!target) return errno;
  return *target;
}

}  // namespace nimbra::framework
