// The embedded desktop page script: the file's text as it is on disk, with the hub origin of
// HUB_PREFIX written in where the file holds the mark.
#include "app/desktop_page_script.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "app/hub_origin.h"

namespace {

constexpr std::string_view kMark = "@NIMBRA_HUB_ORIGIN@";

std::string read_file(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(DesktopPageScript, IsTheFileWithTheHubOriginWrittenIn) {
  std::string expected = read_file(NIMBRA_DESKTOP_SCRIPT);
  const std::size_t at = expected.find(kMark);
  ASSERT_NE(at, std::string::npos) << "the script file holds no hub origin mark";
  EXPECT_EQ(expected.find(kMark, at + 1), std::string::npos) << "the mark stands once, for ZK";

  const std::string origin(nimbra::app::HUB_PREFIX.substr(0, nimbra::app::HUB_PREFIX.size() - 1));
  expected.replace(at, kMark.size(), origin);
  EXPECT_EQ(nimbra::app::desktop_page_script(), expected);
}

TEST(DesktopPageScript, QuotesTheHubOriginWithoutItsFinalSlashAndKeepsNoMark) {
  const std::string& script = nimbra::app::desktop_page_script();
  const std::string_view prefix = nimbra::app::HUB_PREFIX;
  const std::string quoted = "'" + std::string(prefix.substr(0, prefix.size() - 1)) + "'";
  EXPECT_NE(script.find(quoted), std::string::npos);
  EXPECT_EQ(script.find(kMark), std::string::npos);
}

}  // namespace
