/*
 * Funnels every way of answering a call, including a resolver's destruction, into one deliver.
 * deliver empties the sink before calling it, so the sink sees a single Answer.
 */
#include "framework/invocation.h"

#include <utility>

namespace nimbra::framework {

Resolver::Resolver(AnswerSink sink) : sink_(std::move(sink)) {}

// The moved-from resolver is left without a sink, so its destructor reports nothing.
Resolver::Resolver(Resolver&& other) noexcept : sink_(std::exchange(other.sink_, nullptr)) {}

Resolver::~Resolver() {
  // An empty sink means the call was already answered or the resolver was moved from.
  if (sink_) deliver(Unanswered{});
}

void Resolver::resolve(const nlohmann::json& value) && { deliver(Resolved{value.dump()}); }

void Resolver::resolve(const nlohmann::ordered_json& value) && { deliver(Resolved{value.dump()}); }

void Resolver::resolve_json_text(std::string json_text) && {
  deliver(Resolved{std::move(json_text)});
}

void Resolver::reject(std::string message) && { deliver(Rejected{std::move(message)}); }

void Resolver::deliver(Answer answer) {
  // Taking the sink out first leaves nothing that could answer a second time.
  auto sink = std::exchange(sink_, nullptr);
  if (sink) sink(std::move(answer));
}

}  // namespace nimbra::framework
