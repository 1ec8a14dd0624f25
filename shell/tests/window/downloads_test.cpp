// Download file names: nothing is ever overwritten, also when downloads finish together.
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "framework/downloads.h"

namespace nimbra {
namespace {

namespace fs = std::filesystem;

struct TempFolder {
  fs::path path = fs::temp_directory_path() / ("nimbra-downloads-" + std::to_string(::getpid()) + "-" +
                                                std::to_string(reinterpret_cast<std::uintptr_t>(this)));
  TempFolder() { fs::create_directories(path); }
  ~TempFolder() { fs::remove_all(path); }
};

std::string read(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void write(const fs::path& file, const std::string& text) { std::ofstream(file, std::ios::binary) << text; }

TEST(DownloadNames, NumberedCandidates) {
  const struct {
    const char* name;
    int n;
    const char* expected;
  } cases[] = {
      {"Look_SLog3_Rec709_33.cube", 0, "Look_SLog3_Rec709_33.cube"},
      {"Look_SLog3_Rec709_33.cube", 1, "Look_SLog3_Rec709_33 (1).cube"},
      {"a.b.cube", 12, "a.b (12).cube"},
      {"README", 2, "README (2)"},
      {".hidden", 1, ".hidden (1)"},
  };
  for (const auto& c : cases) EXPECT_EQ(framework::numbered_name(c.name, c.n), c.expected);
}

TEST(DownloadNames, SuggestedNamesStayInsideTheFolder) {
  EXPECT_EQ(framework::safe_file_name("../../etc/passwd"), "passwd");
  EXPECT_EQ(framework::safe_file_name("a/b.cube"), "b.cube");
  EXPECT_EQ(framework::safe_file_name(""), "download");
  EXPECT_EQ(framework::safe_file_name(".."), "download");
  EXPECT_EQ(framework::safe_file_name("dir/"), "download");
}

TEST(DownloadNames, ATakenNameGetsTheNextFreeNumber) {
  TempFolder folder;
  write(folder.path / "x.cube", "first");
  write(folder.path / "x (1).cube", "second");
  write(folder.path / ".part", "third");
  const auto moved = framework::move_to_free_name(folder.path / ".part", folder.path, "x.cube");
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->filename(), "x (2).cube");
  EXPECT_EQ(read(folder.path / "x.cube"), "first");
  EXPECT_EQ(read(folder.path / "x (1).cube"), "second");
  EXPECT_EQ(read(*moved), "third");
  EXPECT_FALSE(fs::exists(folder.path / ".part"));
}

TEST(DownloadNames, DownloadsFinishingTogetherLoseNothing) {
  TempFolder folder;
  constexpr int kDownloads = 16;
  for (int i = 0; i < kDownloads; ++i) write(folder.path / (".part" + std::to_string(i)), std::to_string(i));
  std::vector<std::thread> threads;
  for (int i = 0; i < kDownloads; ++i) {
    threads.emplace_back([&, i] {
      EXPECT_TRUE(framework::move_to_free_name(folder.path / (".part" + std::to_string(i)), folder.path, "same.cube"));
    });
  }
  for (auto& t : threads) t.join();
  std::set<std::string> contents;
  for (const auto& entry : fs::directory_iterator(folder.path)) contents.insert(read(entry.path()));
  EXPECT_EQ(contents.size(), static_cast<std::size_t>(kDownloads));
  EXPECT_TRUE(fs::exists(folder.path / "same.cube"));
  EXPECT_TRUE(fs::exists(folder.path / "same (15).cube"));
}

}  // namespace
}  // namespace nimbra
