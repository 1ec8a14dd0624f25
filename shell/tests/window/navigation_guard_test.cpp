// The main window's navigation guard, judged on addresses as the web view hands them over: read
// leniently, as a browser reads them, and refused when they cannot be read at all.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/navigation_guard.h"
#include "framework/url.h"
#include "framework/window.h"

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
  std::vector<std::string> opened;
  const framework::NavigationCallback guard = [&](const framework::ParsedUrl& url) {
    return app::navigation_guard(url, [&](const std::string& u) { opened.push_back(u); });
  };
  const bool allowed = framework::navigation_allowed(c.address, guard);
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
        Case{"ftp://ftp.example.org/file", true, nullptr},
        // Stray or broken percent signs, spaces, upper case: still read, never let through.
        Case{"https://example.org/a-%zz?q=50%", false, "https://example.org/a-%zz?q=50%"},
        Case{"https://example.org/?q=50%", false, "https://example.org/?q=50%"},
        Case{"https://example.org/x#%zz", false, "https://example.org/x#%zz"},
        Case{"https://example.org/%", false, "https://example.org/%"},
        Case{"HTTPS://EXAMPLE.ORG/A%Z", false, "https://example.org/A%Z"},
        Case{"https://example.org/ein Bild.png", false, "https://example.org/ein%20Bild.png"},
        Case{"  https://example.org/  ", false, "https://example.org/"},
        Case{"http://localhost/%zz", true, nullptr},
        Case{"nimbra://app.localhost/lut-generator/index.html?q=50%", true, nullptr},
        // Beyond the lenient parser, read by hand: the host still decides.
        Case{"https://example.org:99999/x", false, "https://example.org:99999/x"},
        Case{"http://localhost:99999/", true, nullptr},
        // Nothing to read a scheme or a web host from: refused, and nothing opens.
        Case{"", false, nullptr},
        Case{"example.org/page", false, nullptr},
        Case{"%zz://example.org/", false, nullptr},
        Case{"http://[::1/", false, nullptr},
        Case{"https:///no-host", false, nullptr},
        Case{"https:example.org", false, nullptr}));

TEST(Url, OriginsOfAddressesWithStrayPercentSigns) {
  EXPECT_EQ(framework::origin_of("nimbra://app.localhost/lut-generator/index.html?q=50%#%zz"), "nimbra://app.localhost");
  EXPECT_EQ(framework::origin_of("HTTPS://Example.ORG:443/%"), "https://example.org");
  EXPECT_EQ(framework::origin_of("http://[::1]:8080/%zz"), "http://[::1]:8080");
  EXPECT_EQ(framework::origin_of("https://example.org:99999/x"), "https://example.org:99999");
  EXPECT_EQ(framework::origin_of("about:blank"), "");
  EXPECT_EQ(framework::origin_of("no address"), "");
}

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
