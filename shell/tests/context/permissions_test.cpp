// The permission set of window "main" and the checks the framework makes with it.
#include "framework/permissions.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "app/app_context.h"

using namespace nimbra;

namespace {

using framework::kAppOrigin;

// Built once and kept in a static, so every test in this file shares the same context.
const framework::PermissionSet& main_permissions() {
  static const app::AppContext context = app::build_app_context(app::embedded_page_assets);
  return context.permissions;
}

TEST(PermissionSet, GrantsTheDefaultCommandsOfEveryFamilyToWindowMainOnly) {
  const framework::PermissionSet& permissions = main_permissions();
  std::set<std::string> commands;
  for (const framework::CommandGrant& grant : permissions.grants) {
    EXPECT_EQ(grant.window_pattern, "main");
    commands.insert(grant.command);
  }
  // Equal counts of grants and of distinct commands mean no command is granted twice.
  EXPECT_EQ(permissions.grants.size(), 94u);
  EXPECT_EQ(commands.size(), 94u);
  EXPECT_TRUE(commands.count("opener.open_url"));
  EXPECT_TRUE(commands.count("opener.reveal_item_in_dir"));
  EXPECT_TRUE(permissions.denied_commands.empty());
  EXPECT_EQ(permissions.opener_scope.allow,
            (std::vector<std::string>{"mailto:*", "tel:*", "http://*", "https://*"}));
  EXPECT_TRUE(permissions.opener_scope.deny.empty());
}

TEST(PermissionSet, DecidesWhoMayInvokeWhat) {
  struct Case {
    const char* window;
    std::string_view origin;
    const char* command;
    bool allowed;
  };
  // The cases show four rules. A granted command is refused from any origin but kAppOrigin.
  // zk_fetch passes without a grant. "mainx" does not match the pattern "main". An origin that
  // only begins with the app origin is refused.
  const Case cases[] = {
      {"main", kAppOrigin, "opener.open_url", true},
      {"main", kAppOrigin, "window.is_maximized", true},
      {"main", kAppOrigin, "menu.set_as_help_menu", true},
      {"main", kAppOrigin, "zk_fetch", true},  // the application's own command needs no grant
      {"main", kAppOrigin, "window.close", false},
      {"main", kAppOrigin, "window.hide", false},
      {"main", kAppOrigin, "opener.open_path", false},
      {"main", kAppOrigin, "unknown.command", false},
      {"mainx", kAppOrigin, "opener.open_url", false},
      {"other", kAppOrigin, "window.title", false},
      {"main", "https://cadrelle.example.org", "opener.open_url", false},
      {"main", "http://localhost:8080", "zk_fetch", false},
      {"main", "nimbra://app.localhost.evil.example", "window.title", false},
  };
  for (const Case& c : cases) {
    const auto refusal = framework::check_invocation(main_permissions(), c.window, c.origin, c.command);
    EXPECT_EQ(!refusal.has_value(), c.allowed) << c.window << " " << c.origin << " " << c.command;
    // A refusal message must name the refused command.
    if (refusal) EXPECT_NE(refusal->find(c.command), std::string::npos) << *refusal;
  }
}

TEST(PermissionSet, TheOpenerScopeTakesWholeUrls) {
  const framework::UrlScope& scope = main_permissions().opener_scope;
  for (const char* url :
       {"http://cadrelle.example.org", "https://cadrelle.example.org/chat?x=1",
        "mailto:team@cadrelle.example.org", "tel:+49301234567", "HTTPS://EXAMPLE.ORG/", "Mailto:a@b"}) {
    EXPECT_TRUE(framework::url_in_opener_scope(scope, url)) << url;
  }
  // Refused here: a leading space, "http:/" with one slash, a missing scheme, the app's own scheme
  // and schemes not in the allow list.
  for (const char* url :
       {"file:///etc/passwd", "ftp://example.org/", "javascript:alert(1)", "data:text/html,x",
        "nimbra://app.localhost/", "http:/example.org", " https://example.org", "example.org", "",
        "https//example.org", "smb://server/share"}) {
    EXPECT_FALSE(framework::url_in_opener_scope(scope, url)) << url;
  }
  // A URL that matches both lists is refused, so deny wins over allow.
  EXPECT_FALSE(framework::url_in_opener_scope({{"https://*"}, {"https://blocked.example/*"}},
                                              "https://blocked.example/x"));
}

TEST(PermissionSet, PatternsMatchWholeTexts) {
  struct Case {
    const char* pattern;
    const char* text;
    bool matches;
  };
  // "*" matches any run, including an empty one, so "a*b" matches "ab". "?" matches exactly one
  // character. An empty pattern matches only empty text.
  const Case cases[] = {
      {"main", "main", true},     {"main", "main2", false},      {"main", "mai", false},
      {"main*", "main2", true},   {"m?in", "main", true},        {"*", "", true},
      {"a*b*c", "axxbyyc", true}, {"a*b", "ab", true},           {"a*b", "a", false},
      {"*.x", "a.y.x", true},     {"http://*", "http://", true}, {"", "", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(framework::pattern_matches(c.pattern, c.text), c.matches) << c.pattern << " " << c.text;
}

}  // namespace
