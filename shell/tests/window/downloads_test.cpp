// Download file names: nothing is ever overwritten, also when downloads finish together.
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "framework/download_outcomes.h"
#include "framework/downloads.h"
#include "framework/partial_file.h"

namespace nimbra {
namespace {

namespace fs = std::filesystem;

// Scratch folder for one test, made on construction and removed with all it holds on destruction;
// the process id and the object's address in its name keep apart the folders of concurrent test
// processes and of two objects alive at once.
struct TempFolder {
  fs::path path = fs::temp_directory_path() / ("nimbra-downloads-" + std::to_string(::getpid()) + "-" +
                                                std::to_string(reinterpret_cast<std::uintptr_t>(this)));
  TempFolder() { fs::create_directories(path); }
  ~TempFolder() { fs::remove_all(path); }
};

// Reads the whole file as bytes; a file that cannot be opened reads as an empty string.
std::string read(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The temporary stream closes at the end of the statement, so the text is on disk before the next
// step reads or moves the file.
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
  // Number 0 keeps the name; otherwise " (n)" goes before the last dot, so "a.b.cube" keeps "a.b"
  // whole, while a name without a dot, or whose only dot leads, gets it at the end.
  for (const auto& c : cases) EXPECT_EQ(framework::numbered_name(c.name, c.n), c.expected);
}

TEST(DownloadNames, LongNamesStayWithin255BytesAndKeepTheirExtension) {
  const std::string stem250(250, 'a');
  EXPECT_EQ(framework::safe_file_name(stem250 + ".cube"), stem250 + ".cube");  // 255 bytes: as it is
  // 256 bytes: one byte of the stem goes and the extension stays, back to 255.
  EXPECT_EQ(framework::safe_file_name(stem250 + "b.cube"), stem250 + ".cube");
  // " (1)" adds 4 bytes: 246 + 4 + 5 for ".cube" makes 255.
  EXPECT_EQ(framework::numbered_name(stem250 + ".cube", 1), std::string(246, 'a') + " (1).cube");
  // A cut never splits a character: "ä" is two bytes.
  std::string umlauts;
  for (int i = 0; i < 125; ++i) umlauts += "\u00e4";
  const std::string numbered = framework::numbered_name(umlauts + ".cube", 12);
  // 125 × 2 = 250 bytes of stem; " (12).cube" takes 10, leaving 245, which would end inside the
  // 123rd "ä", so the stem is cut to 244 bytes (122 characters) and the name is 254 bytes.
  EXPECT_EQ(numbered, umlauts.substr(0, 244) + " (12).cube");
  EXPECT_LE(numbered.size(), 255u);
}

TEST(DownloadNames, SuggestedNamesStayInsideTheFolder) {
  // Only the last path component counts; an empty name, "..", or one ending in a slash leaves none
  // and becomes "download".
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
  // x.cube and x (1).cube are taken, so the part file is moved to x (2).cube and neither earlier
  // file is touched.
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
  // Each part file holds its own index, so a file's content tells which download it came from.
  for (int i = 0; i < kDownloads; ++i) write(folder.path / (".part" + std::to_string(i)), std::to_string(i));
  std::vector<std::thread> threads;
  for (int i = 0; i < kDownloads; ++i) {
    threads.emplace_back([&, i] {
      // i is captured by value; folder by reference, which lives until every thread is joined
      // below.
      EXPECT_TRUE(framework::move_to_free_name(folder.path / (".part" + std::to_string(i)), folder.path, "same.cube"));
    });
  }
  for (auto& t : threads) t.join();
  std::set<std::string> contents;
  // Sixteen distinct contents mean no move replaced another's file; same.cube and same (15).cube
  // show the numbers ran from none up to 15.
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
    // The folder lists only x.cube although the partial file already holds data through its path:
    // it has no name there until published.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path), fs::directory_iterator()), 1) << "nothing named yet";
    // x.cube is taken, so publishing gives x (1).cube.
    const auto published = file.publish("x.cube");
    ASSERT_TRUE(std::holds_alternative<fs::path>(published));
    EXPECT_EQ(std::get<fs::path>(published), folder.path / "x (1).cube");
  }
  {
    auto abandoned = framework::PartialFile::create(folder.path);
    // Never published: once it goes out of scope the folder keeps no trace of it, so only the two
    // named files remain.
    write(std::get<framework::PartialFile>(abandoned).path(), "never named");
  }
  EXPECT_EQ(read(folder.path / "x.cube"), "first");
  EXPECT_EQ(read(folder.path / "x (1).cube"), "second");
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.path), fs::directory_iterator()), 2);
  // In a folder that does not exist, create gives the errno value instead of a file.
  EXPECT_EQ(std::get<int>(framework::PartialFile::create(folder.path / "missing")), ENOENT);
}

using framework::DownloadOutcome;
using framework::DownloadOutcomes;

// What the page is told, as JSON text, or "given up".
struct Told {
  std::vector<std::string> answers;
  // The listener holds this, so the Told must outlive every call to it; answers keep the order
  // they came in.
  DownloadOutcomes::Listener listener() {
    return [this](const std::optional<DownloadOutcome>& outcome) {
      // An empty outcome is a question given up; nlohmann::json sorts object keys, hence "name"
      // before "saved".
      answers.push_back(outcome ? outcome->to_json().dump() : "given up");
    };
  }
};

TEST(DownloadOutcomes, EachAddressIsToldItsOwnOutcomeWhicheverComesFirst) {
  DownloadOutcomes outcomes;
  Told early, late, other;
  // Asked before the download ends, and after.
  outcomes.when_settled("blob:app/1", early.listener());
  outcomes.settle("blob:app/2", {.saved = false, .message = "\u201eB.cube\u201c konnte nicht gespeichert werden."});
  EXPECT_TRUE(early.answers.empty());
  outcomes.settle("blob:app/1", {.saved = true, .file_name = "A (1).cube"});
  outcomes.when_settled("blob:app/2", late.listener());
  EXPECT_EQ(early.answers, std::vector<std::string>{R"({"name":"A (1).cube","saved":true})"});
  EXPECT_EQ(late.answers,
            std::vector<std::string>{"{\"message\":\"\u201eB.cube\u201c konnte nicht gespeichert werden.\",\"saved\":false}"});
  // Each outcome is told once.
  outcomes.when_settled("blob:app/1", other.listener());
  // The outcome was handed over when first told, so a second question for blob:app/1 waits
  // unanswered.
  EXPECT_TRUE(other.answers.empty());
}

TEST(DownloadOutcomes, KeepsABoundedNumberOfUnclaimedOutcomesAndQuestions) {
  DownloadOutcomes outcomes;
  // i runs from 0 to kKept, one settle more than are kept, so blob:app/0, the oldest, is dropped.
  for (std::size_t i = 0; i <= DownloadOutcomes::kKept; ++i)
    outcomes.settle("blob:app/" + std::to_string(i), {.saved = true, .file_name = std::to_string(i)});
  Told oldest, newest;
  outcomes.when_settled("blob:app/0", oldest.listener());
  outcomes.when_settled("blob:app/" + std::to_string(DownloadOutcomes::kKept), newest.listener());
  EXPECT_TRUE(oldest.answers.empty()) << "the oldest outcome made room";
  EXPECT_EQ(newest.answers.size(), 1u);

  // Questions nobody answers: the oldest is given up once the room is taken.
  for (std::size_t i = 1; i < DownloadOutcomes::kKept; ++i) outcomes.when_settled("blob:never/" + std::to_string(i), [](auto&) {});
  EXPECT_TRUE(oldest.answers.empty());
  outcomes.when_settled("blob:never/last", [](auto&) {});
  EXPECT_EQ(oldest.answers, std::vector<std::string>{"given up"});
}

}  // namespace
}  // namespace nimbra
