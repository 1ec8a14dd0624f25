// One call of a named command from a page script, as the script bridge delivers it,
// and the handler signature the application builder takes for named commands.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace nimbra::framework {

// The arguments of a call: a JSON value, or raw bytes when the script sent bytes.
using RawBytes = std::vector<std::uint8_t>;
using Payload = std::variant<nlohmann::json, RawBytes>;

// What became of a call. The bridge turns the first two into the page's promise result;
// `Unanswered` means the resolver was released without an answer.
struct Resolved {
  std::string json_text;  // serialised JSON value
};
struct Rejected {
  std::string message;
};
struct Unanswered {};
using Answer = std::variant<Resolved, Rejected, Unanswered>;

// Receives the one answer of a call; it may be called on any thread.
using AnswerSink = std::function<void(Answer)>;

// Answers a call exactly once. Answering consumes the resolver (it is move-only and its
// answering members are rvalue-qualified), so a second answer cannot be given. A resolver
// released without an answer reports `Unanswered` to its sink.
class Resolver {
 public:
  explicit Resolver(AnswerSink sink);
  Resolver(Resolver&& other) noexcept;
  Resolver& operator=(Resolver&&) = delete;
  Resolver(const Resolver&) = delete;
  Resolver& operator=(const Resolver&) = delete;
  ~Resolver();

  void resolve(const nlohmann::json& value) &&;
  void resolve(const nlohmann::ordered_json& value) &&;
  void resolve_json_text(std::string json_text) &&;
  void reject(std::string message) &&;

 private:
  void deliver(Answer answer);
  AnswerSink sink_;
};

struct Invocation {
  std::string command;       // the command name as the script gave it
  Payload payload;
  std::string window_label;  // label of the window whose page sent the call
  Resolver resolver;
};

// Handler of named commands: returns true when it has taken the call over and will answer it
// through the resolver, false when the call is not its own (the bridge then reports an unknown
// command).
using CommandHandler = std::function<bool(Invocation)>;

}  // namespace nimbra::framework
