// Download file names: nothing is ever overwritten, also when downloads finish together.
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "framework/downloads.h"
#include "framework/partial_file.h"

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

TEST(DownloadNames, LongNamesStayWithin255BytesAndKeepTheirExtension) {
  const std::string stem250(250, 'a');
  EXPECT_EQ(framework::safe_file_name(stem250 + ".cube"), stem250 + ".cube");  // 255 bytes: as it is
  EXPECT_EQ(framework::safe_file_name(stem250 + "b.cube"), stem250 + ".cube");
  EXPECT_EQ(framework::numbered_name(stem250 + ".cube", 1), std::string(246, 'a') + " (1).cube");
  // A cut never splits a character: "ä" is two bytes.
  std::string umlauts;
  for (int i = 0; i < 125; ++i) umlauts += "\u00e4";
  const std::string numbered = framework::numbered_name(umlauts + ".cube", 12);
  EXPECT_EQ(numbered, umlauts.substr(0, 244) + " (12).cube");
  EXPECT_LE(numbered.size(), 255u);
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

TEST(PartialFile, TakesAFreeNameOnlyWhenPublishedAndLeavesNothingOtherwise) {
  TempFolder folder;
  write(folder.path / "x.cube", "first");
  {
    auto created = framework::PartialFile::create(folder.path);
    ASSERT_TRUE(std::holds_alternative<framework::PartialFile>(created));
    auto& file = std::get<framework::PartialFile>(created);
    write(file.path(), "second");  // as WebKit writes it, through the path
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path), fs::directory_iterator()), 1) << "nothing named yet";
    const auto published = file.publish("x.cube");
    ASSERT_TRUE(std::holds_alternative<fs::path>(published));
    EXPECT_EQ(std::get<fs::path>(published), folder.path / "x (1).cube");
  }
  {
    auto abandoned = framework::PartialFile::create(folder.path);
    write(std::get<framework::PartialFile>(abandoned).path(), "never named");
  }
  EXPECT_EQ(read(folder.path / "x.cube"), "first");
  EXPECT_EQ(read(folder.path / "x (1).cube"), "second");
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.path), fs::directory_iterator()), 2);
  EXPECT_EQ(std::get<int>(framework::PartialFile::create(folder.path / "missing")), ENOENT);
}

}  // namespace
}  // namespace nimbra
