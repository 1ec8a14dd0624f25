// Dropped files are offered to the page once, and only readable regular files of the drop.
#include <filesystem>
#include <fstream>
#include <string>

#include <glib.h>
#include <gtest/gtest.h>

#include "framework/assets.h"
#include "framework/file_drops.h"
#include "file_uri.h"

namespace nimbra {
namespace {

namespace fs = std::filesystem;

class FileDropsTest : public ::testing::Test {
 protected:
  // One folder per test process, created in SetUp and removed in TearDown, so each test starts
  // from the same three entries.
  fs::path folder = fs::temp_directory_path() / ("nimbra-drops-" + std::to_string(::getpid()));
  void SetUp() override {
    fs::create_directories(folder / "a folder");
    // Four bytes, the size the drop reports for this file.
    std::ofstream(folder / "still frame.png", std::ios::binary) << "\x89PNG";
    std::ofstream(folder / "notes.txt") << "hello";
  }
  void TearDown() override { fs::remove_all(folder); }
};

TEST_F(FileDropsTest, OffersReadableFilesOnceAndLeavesOutTheRest) {
  framework::FileDrops drops;
  // Five URIs: a picture, a folder, a missing file, a text file and a web address; only the two
  // readable regular files come back from take, in drop order.
  drops.capture({test::file_uri(folder / "still frame.png"), test::file_uri(folder / "a folder"), test::file_uri(folder / "gone.png"),
                 test::file_uri(folder / "notes.txt"), "https://example.org/not-a-file.png"});
  EXPECT_TRUE(drops.is_dropped_uri(test::file_uri(folder / "still frame.png")));
  EXPECT_FALSE(drops.is_dropped_uri(test::file_uri(folder / "elsewhere.png")));

  const nlohmann::json files = drops.take();
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0]["name"], "still frame.png");
  EXPECT_EQ(files[0]["type"], "image/png");
  EXPECT_EQ(files[0]["size"], 4);
  EXPECT_EQ(files[1]["name"], "notes.txt");
  EXPECT_EQ(files[1]["type"], "text/plain");

  // The drop is used up: a second ask gets nothing.
  EXPECT_TRUE(drops.take().empty());

  const std::string address = files[0]["url"];
  ASSERT_TRUE(address.starts_with(std::string(framework::kAppOrigin) + std::string(framework::kDropPathPrefix)));
  // Stripping the origin leaves the path the page would fetch, under the drop prefix.
  const std::string path = address.substr(framework::kAppOrigin.size());
  const auto claimed = drops.claim(path);
  ASSERT_TRUE(claimed);
  EXPECT_EQ(claimed->path, (folder / "still frame.png").string());
  EXPECT_FALSE(drops.claim(path)) << "each address serves once";
  // A path under the prefix that was never handed out is refused too.
  EXPECT_FALSE(drops.claim(std::string(framework::kDropPathPrefix) + "guess/0"));
}

TEST_F(FileDropsTest, AnotherDropRevokesAddressesNotYetFetched) {
  framework::FileDrops drops;
  drops.capture({test::file_uri(folder / "notes.txt")});
  const std::string first = drops.take()[0]["url"];
  // A new drop taken before the first address is claimed makes that address unclaimable.
  drops.capture({test::file_uri(folder / "still frame.png")});
  drops.take();
  EXPECT_FALSE(drops.claim(first.substr(framework::kAppOrigin.size())));
}

}  // namespace
}  // namespace nimbra
