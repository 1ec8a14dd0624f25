/*
 * Pairs download outcomes with the pages asking for them, matched by address: whichever of settle
 * and when_settled comes second completes the match. Each side keeps at most kKept pending items
 * and drops its oldest first.
 */
#include "framework/download_outcomes.h"

#include <algorithm>

namespace nimbra::framework {

nlohmann::json DownloadOutcome::to_json() const {
  if (saved) return {{"saved", true}, {"name", file_name}};
  return {{"saved", false}, {"message", message}};
}

void DownloadOutcomes::settle(const std::string& address, DownloadOutcome outcome) {
  const auto asked = std::find_if(waiting_.begin(), waiting_.end(), [&](const auto& w) { return w.first == address; });
  if (asked == waiting_.end()) {
    if (unclaimed_.size() == kKept) unclaimed_.pop_front();
    unclaimed_.emplace_back(address, std::move(outcome));
    return;
  }
  Listener listener = std::move(asked->second);
  waiting_.erase(asked);
  listener(outcome);
}

void DownloadOutcomes::when_settled(const std::string& address, Listener listener) {
  const auto known = std::find_if(unclaimed_.begin(), unclaimed_.end(), [&](const auto& u) { return u.first == address; });
  if (known != unclaimed_.end()) {
    DownloadOutcome outcome = std::move(known->second);
    unclaimed_.erase(known);
    listener(outcome);
    return;
  }
  // The evicted listener is told nothing rather than silently dropped, so every listener is still
  // called once.
  if (waiting_.size() == kKept) {
    Listener oldest = std::move(waiting_.front().second);
    waiting_.pop_front();
    oldest(std::nullopt);
  }
  waiting_.emplace_back(address, std::move(listener));
}

}  // namespace nimbra::framework
