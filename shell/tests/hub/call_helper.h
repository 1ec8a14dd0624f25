// Calls commands through the router the way the script bridge does, and records every answer.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <glib.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/command_router.h"
#include "framework/invocation.h"

namespace nimbra::test {

// Everything the resolver of one call delivered.
struct AnswerLog {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<framework::Answer> answers;

  framework::AnswerSink sink() {
    return [this](framework::Answer answer) {
      std::lock_guard lock(mutex);
      answers.push_back(std::move(answer));
      changed.notify_all();
    };
  }

  // The first answer, once it came.
  framework::Answer wait(std::chrono::seconds limit = std::chrono::seconds(60)) {
    std::unique_lock lock(mutex);
    if (!changed.wait_for(lock, limit, [this] { return !answers.empty(); })) {
      ADD_FAILURE() << "the call was never answered";
      return framework::Unanswered{};
    }
    return answers.front();
  }

  std::size_t count() {
    std::lock_guard lock(mutex);
    return answers.size();
  }
};

inline framework::Invocation invocation(std::string command, framework::Payload payload, AnswerLog& log) {
  return framework::Invocation{std::move(command), std::move(payload), "main", framework::Resolver(log.sink())};
}

// Routes a zk_fetch call and waits for its answer; fails the test unless it is answered once.
inline framework::Answer call(const app::HubSettings& settings, framework::Payload payload) {
  AnswerLog log;
  const bool taken = app::route_command(invocation("zk_fetch", std::move(payload), log), settings,
                                        framework::shared_runtime());
  EXPECT_TRUE(taken);
  framework::Answer answer = log.wait();
  EXPECT_EQ(log.count(), 1u);
  EXPECT_FALSE(std::holds_alternative<framework::Unanswered>(answer)) << "resolver dropped unanswered";
  return answer;
}

// The rejection text of an answer, or "" with a test failure when it resolved.
inline std::string rejection(const framework::Answer& answer) {
  if (const auto* rejected = std::get_if<framework::Rejected>(&answer)) return rejected->message;
  ADD_FAILURE() << "expected a rejection";
  return "";
}

struct Reply {
  int status = 0;
  nlohmann::json headers;
  std::string body;  // decoded from Base64
  std::string text;  // the reply record as sent
};

inline Reply reply(const framework::Answer& answer) {
  Reply result;
  if (const auto* rejected = std::get_if<framework::Rejected>(&answer)) {
    ADD_FAILURE() << "expected a reply, got rejection: " << rejected->message;
    return result;
  }
  const auto* resolved = std::get_if<framework::Resolved>(&answer);
  if (!resolved) {
    ADD_FAILURE() << "expected a reply";
    return result;
  }
  result.text = resolved->json_text;
  const auto record = nlohmann::json::parse(resolved->json_text);
  result.status = record.at("status").get<int>();
  result.headers = record.at("headers");
  const std::string base64 = record.at("body").get<std::string>();
  gsize length = 0;
  guchar* bytes = g_base64_decode(base64.c_str(), &length);
  result.body.assign(reinterpret_cast<char*>(bytes), length);
  g_free(bytes);
  return result;
}

}  // namespace nimbra::test
