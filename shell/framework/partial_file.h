// Where a download is written until it has all its bytes: an unnamed file in the download folder
// (O_TMPFILE), which the system removes by itself should the program end first, so a killed
// export leaves nothing behind. Where that cannot be (a writer that needs a real name, a file
// system without unnamed files): a short hidden name, independent of the download's name.
#pragma once

#include <filesystem>
#include <string>
#include <variant>

namespace nimbra::framework {

class PartialFile {
 public:
  // The file, or the errno of the failure to create it. `unnamed` asks for an unnamed file; the
  // writer must then open path() as it is, without writing beside it.
  static std::variant<PartialFile, int> create(const std::filesystem::path& folder, bool unnamed = true);

  PartialFile(PartialFile&& other) noexcept;
  PartialFile& operator=(PartialFile&&) = delete;
  ~PartialFile();  // a file that never got its name is gone with the object

  // The path the web view writes to (another process opens it).
  const std::string& path() const { return path_; }

  // Gives the file the first free candidate of `name` in its folder, never replacing a file.
  // The final path, or the errno of the failure.
  std::variant<std::filesystem::path, int> publish(const std::string& name);

 private:
  PartialFile(std::filesystem::path folder, int fd, std::string path, bool named);
  std::filesystem::path folder_;
  int fd_ = -1;       // the unnamed file, open for as long as it has no name
  std::string path_;  // /proc/<pid>/fd/<fd>, or the hidden name
  bool named_ = false;
};

}  // namespace nimbra::framework
