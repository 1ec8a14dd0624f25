#include <gtest/gtest.h>

#include "call_helper.h"

namespace nimbra::test {
namespace {

using framework::Resolver;

TEST(Resolver, AnswersOnceWithJsonOrText) {
  AnswerLog resolved;
  {
    Resolver resolver(resolved.sink());
    std::move(resolver).resolve(nlohmann::ordered_json{{"z", 1}, {"a", 2}});
  }  // destroying the answered resolver adds nothing
  ASSERT_EQ(resolved.count(), 1u);
  EXPECT_EQ(std::get<framework::Resolved>(resolved.answers[0]).json_text, R"({"z":1,"a":2})");

  AnswerLog rejected;
  { Resolver(rejected.sink()).reject("kaputt"); }
  ASSERT_EQ(rejected.count(), 1u);
  EXPECT_EQ(std::get<framework::Rejected>(rejected.answers[0]).message, "kaputt");
}

TEST(Resolver, DroppedUnansweredIsReported) {
  AnswerLog log;
  { Resolver resolver(log.sink()); }
  ASSERT_EQ(log.count(), 1u);
  EXPECT_TRUE(std::holds_alternative<framework::Unanswered>(log.answers[0]));
}

TEST(Resolver, MovingHandsOverTheOneAnswer) {
  AnswerLog log;
  {
    Resolver first(log.sink());
    Resolver second(std::move(first));
    std::move(second).reject("once");
    // `first` was left empty by the move: its destruction must not report anything.
  }
  ASSERT_EQ(log.count(), 1u);
  EXPECT_EQ(std::get<framework::Rejected>(log.answers[0]).message, "once");
}

TEST(Resolver, AnswerIsOnlyCallableOnceByType) {
  // Answering needs an rvalue, so an lvalue resolver cannot be answered by accident twice.
  static_assert(!std::is_invocable_v<decltype(&Resolver::reject), Resolver&, std::string>);
  static_assert(std::is_invocable_v<decltype(&Resolver::reject), Resolver&&, std::string>);
  static_assert(!std::is_copy_constructible_v<Resolver>);
}

}  // namespace
}  // namespace nimbra::test
