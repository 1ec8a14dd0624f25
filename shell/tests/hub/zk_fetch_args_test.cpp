/*
 * Checks the zk_fetch command's rejection of bad arguments, the byte-exact origin test against the
 * hub prefix, and which command names the router takes. Each argument case pairs a payload with
 * the exact rejection text. The table shows that a type error in any argument is reported before a
 * foreign origin is.
 */
#include <gtest/gtest.h>

#include "call_helper.h"

namespace nimbra::test {
namespace {

using nlohmann::json;
const std::string kHub(app::HUB_PREFIX);

// Builds the expected rejection text, e.g. args_error("url", "...") gives "invalid args `url` for
// command `zk_fetch`: ...".
std::string args_error(const std::string& key, const std::string& detail) {
  return "invalid args `" + key + "` for command `zk_fetch`: " + detail;
}

// name labels a failing case in the output; rejection is the exact text the call must be rejected
// with.
struct ArgumentCase {
  const char* name;
  framework::Payload payload;
  std::string rejection;
};

TEST(ZkFetchArguments, RejectsBadArgumentsBeforeAnyRequest) {
  // An array payload counts as an object missing url, and a bytes payload is reported under url. A
  // missing method is reported even when the url is foreign, and only the well-formed call with a
  // foreign url gets the "nicht erlaubt" rejection.
  const std::vector<ArgumentCase> cases = {
      {"empty object", json::object(), args_error("url", "command zk_fetch missing required key url")},
      {"not an object", json::array({kHub, "GET"}), args_error("url", "command zk_fetch missing required key url")},
      {"raw bytes", framework::RawBytes{'{', '}'},
       args_error("url", "command zk_fetch expected a value for key url but the IPC call used a bytes payload")},
      {"no method", json{{"url", kHub}}, args_error("method", "command zk_fetch missing required key method")},
      {"no method, foreign url", json{{"url", "https://evil.test/"}},
       args_error("method", "command zk_fetch missing required key method")},
      {"url null", json{{"url", nullptr}, {"method", "GET"}},
       args_error("url", "invalid type: null, expected a string")},
      {"url number", json{{"url", 5}, {"method", "GET"}},
       args_error("url", "invalid type: integer `5`, expected a string")},
      {"method boolean", json{{"url", kHub}, {"method", true}},
       args_error("method", "invalid type: boolean `true`, expected a string")},
      {"body number", json{{"url", kHub}, {"method", "POST"}, {"body", 12.5}},
       args_error("body", "invalid type: floating point `12.5`, expected a string")},
      {"headers array", json{{"url", kHub}, {"method", "GET"}, {"headers", json::array()}},
       args_error("headers", "invalid type: sequence, expected a map")},
      {"headers text", json{{"url", kHub}, {"method", "GET"}, {"headers", "a"}},
       args_error("headers", "invalid type: string \"a\", expected a map")},
      {"header value number", json{{"url", kHub}, {"method", "GET"}, {"headers", {{"x-n", 1}}}},
       args_error("headers", "invalid type: integer `1`, expected a string")},
      {"bad argument beats foreign url", json{{"url", "http://evil.test/"}, {"method", "GET"}, {"headers", {1}}},
       args_error("headers", "invalid type: sequence, expected a map")},
      {"foreign url", json{{"url", "https://evil.test/"}, {"method", "GET"}}, "nicht erlaubt"},
  };
  const app::HubSettings settings = app::default_hub_settings();
  for (const auto& c : cases) EXPECT_EQ(rejection(call(settings, c.payload)), c.rejection) << c.name;
}

TEST(ZkFetchOrigin, OnlyTheHubPrefixPassesByteForByte) {
  const std::string host = kHub.substr(8, 37);
  std::string upper_host = host;
  for (char& c : upper_host) c = g_ascii_toupper(c);
  // Each failing case changes the prefix in one way: the trailing slash removed, the scheme or
  // host upper-cased, plain http, an explicit :443, the host as a subdomain of another name, user
  // info, or empty. Anything appended after the exact prefix passes.
  const std::vector<std::pair<std::string, bool>> cases = {
      {kHub, true},
      {kHub + "api/looks?x=1#top", true},
      {kHub.substr(0, kHub.size() - 1), false},
      {"HTTPS://" + host + "/", false},
      {"https://" + upper_host + "/", false},
      {"http://" + host + "/", false},
      {"https://" + host + ":443/", false},
      {"https://" + host + ".evil.test/", false},
      {"https://user@" + host + "/", false},
      {"", false},
  };
  for (const auto& [url, passes] : cases) EXPECT_EQ(app::passes_origin_test(url, app::HUB_PREFIX), passes) << url;
}

TEST(CommandRouter, DeclinesEveryOtherNameWithoutAnswering) {
  // These names differ from zk_fetch by case, a trailing space, one letter less or more, or being
  // empty. The router returns false and the dropped resolver is logged as Unanswered.
  for (const char* name : {"ZK_FETCH", "zk_fetch ", "zk_fetc", "", "zk_fetchx"}) {
    AnswerLog log;
    EXPECT_FALSE(app::command_router(invocation(name, json::object(), log))) << name;
    ASSERT_EQ(log.count(), 1u) << name;
    EXPECT_TRUE(std::holds_alternative<framework::Unanswered>(log.answers[0])) << name;
  }
}

TEST(CommandRouter, TakesZkFetchAndAnswersIt) {
  AnswerLog log;
  // An empty object is routed to zk_fetch, which rejects it for the missing url; the log then
  // holds only that answer and nothing from the resolver's destruction.
  EXPECT_TRUE(app::command_router(invocation("zk_fetch", json::object(), log)));
  EXPECT_EQ(rejection(log.wait()), args_error("url", "command zk_fetch missing required key url"));
  EXPECT_EQ(log.count(), 1u);
}

}  // namespace
}  // namespace nimbra::test
