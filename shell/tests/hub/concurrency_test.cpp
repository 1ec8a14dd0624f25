/*
 * Routes fifty zk_fetch calls to one test hub before waiting for any of them, each asking for a
 * body of its own length, 1000 + 37 × i bytes. Each call must get exactly one answer whose length
 * and final pattern byte match its own request, so an answer can't land on the wrong call.
 */
#include <gtest/gtest.h>

#include "call_helper.h"
#include "test_server.h"

namespace nimbra::test {
namespace {

TEST(ZkFetchConcurrency, FiftyCallsAreEachAnsweredOnceWithTheirOwnBody) {
  HubServer hub;
  const app::HubSettings settings = settings_for(hub);
  constexpr int kCalls = 50;
  std::vector<std::unique_ptr<AnswerLog>> logs;
  for (int i = 0; i < kCalls; ++i) {
    logs.push_back(std::make_unique<AnswerLog>());
    const nlohmann::json payload = {{"url", hub.url("bytes/" + std::to_string(1000 + 37 * i))}, {"method", "GET"}};
    ASSERT_TRUE(app::route_command(invocation("zk_fetch", payload, *logs.back()), settings, framework::shared_runtime()));
  }
  for (int i = 0; i < kCalls; ++i) {
    const Reply r = reply(logs[i]->wait());
    ASSERT_EQ(r.body.size(), 1000u + 37 * i) << "call " << i;
    EXPECT_EQ(r.body.back(), pattern_byte(r.body.size() - 1));
  }
  // Counts are read only after every wait, so an extra answer that arrives late is caught too.
  for (int i = 0; i < kCalls; ++i) EXPECT_EQ(logs[i]->count(), 1u) << "call " << i;
}

}  // namespace
}  // namespace nimbra::test
