// The main window's navigation guard, judged on addresses as the URL parser normalises them.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/navigation_guard.h"
#include "framework/url.h"

namespace nimbra {
namespace {

struct Case {
  const char* address;
  bool allowed;
  const char* opened;  // what the default browser receives, or nullptr
};

class NavigationGuardTable : public ::testing::TestWithParam<Case> {};

TEST_P(NavigationGuardTable, AllowsOrOpensInTheBrowser) {
  const Case& c = GetParam();
  const std::optional<framework::ParsedUrl> url = framework::parse_url(c.address);
  ASSERT_TRUE(url) << c.address;
  std::vector<std::string> opened;
  const bool allowed = app::navigation_guard(*url, [&](const std::string& u) { opened.push_back(u); });
  EXPECT_EQ(allowed, c.allowed) << c.address;
  if (c.opened) {
    EXPECT_EQ(opened, std::vector<std::string>{c.opened}) << c.address;
  } else {
    EXPECT_TRUE(opened.empty()) << c.address;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, NavigationGuardTable,
    ::testing::Values(
        // App-local hosts, whatever the port and path.
        Case{"http://localhost:5173/some/path?q=1", true, nullptr},
        Case{"https://preview.localhost/", true, nullptr},
        Case{"nimbra://app.localhost/lut-generator/index.html", true, nullptr},
        Case{"HTTP://LOCALHOST/", true, nullptr},
        // Other hosts open in the browser, in the parser's normal form.
        Case{"https://example.org/a?b#c", false, "https://example.org/a?b#c"},
        Case{"HTTPS://Example.ORG", false, "https://example.org/"},
        Case{"http://127.0.0.1:8080/", false, "http://127.0.0.1:8080/"},
        Case{"http://[::1]/", false, "http://[::1]/"},
        Case{"http://notlocalhost/", false, "http://notlocalhost/"},
        Case{"https://localhost.example.org/", false, "https://localhost.example.org/"},
        // Always-allowed schemes, and addresses without a host.
        Case{"about:blank", true, nullptr},
        Case{"data:text/html,hi", true, nullptr},
        Case{"blob:nimbra://app.localhost/5f3c", true, nullptr},
        Case{"asset://localhost/x", true, nullptr},
        Case{"mailto:info@example.org", true, nullptr},
        Case{"file:///home/user/a.png", true, nullptr},
        // Neither http nor https: allowed even on another host.
        Case{"ftp://ftp.example.org/file", true, nullptr}));

TEST(NavigationGuard, AppLocalHostIsTheByteSuffix) {
  EXPECT_TRUE(app::is_app_local_host("localhost"));
  EXPECT_TRUE(app::is_app_local_host("a.localhost"));
  EXPECT_TRUE(app::is_app_local_host(".localhost"));  // ten bytes, all of them the suffix
  EXPECT_FALSE(app::is_app_local_host("xlocalhost"));
  EXPECT_FALSE(app::is_app_local_host("localhost."));
}

TEST(NavigationGuard, EntryAnswersOnceAndReleasesTheApplicationHandle) {
  const auto url = framework::parse_url("http://localhost/");
  ASSERT_TRUE(url);
  EXPECT_TRUE(app::navigation_guard_entry(app::NavigationGuard{nullptr}, *url));
  const auto outside = framework::parse_url("https://example.org/");
  ASSERT_TRUE(outside);
  EXPECT_FALSE(app::navigation_guard_entry(app::NavigationGuard{nullptr}, *outside));
}

}  // namespace
}  // namespace nimbra
