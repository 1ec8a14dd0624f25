#include <atomic>
#include <future>
#include <latch>
#include <stdexcept>
#include <thread>

#include <glib.h>
#include <gtest/gtest.h>

#include "framework/async_runtime.h"

namespace nimbra::test {
namespace {

using framework::AsyncRuntime;
using framework::JobFailure;
using framework::JobOutcome;

TEST(AsyncRuntime, BlockingJobsRunSideBySideBeyondTheTaskWorkers) {
  AsyncRuntime runtime;
  // Many more jobs than task workers, each held until all of them have started: this only
  // finishes if no job waits for a task worker and the blocking pool has no fixed size.
  const int jobs = 4 * static_cast<int>(g_get_num_processors()) + 8;
  std::latch all_started(jobs);
  std::atomic<int> finished{0};
  std::promise<void> done;
  for (int i = 0; i < jobs; ++i) {
    runtime.spawn([&] {
      runtime.spawn_blocking(
          [&all_started] {
            all_started.arrive_and_wait();
            return 1;
          },
          [&](JobOutcome<int> outcome) {
            EXPECT_EQ(std::get<int>(outcome), 1);
            if (++finished == jobs) done.set_value();
          });
    });
  }
  EXPECT_EQ(done.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
}

TEST(AsyncRuntime, JobThatDoesNotRunToItsEndReportsAFailure) {
  AsyncRuntime runtime;
  std::promise<JobOutcome<int>> outcome;
  runtime.spawn_blocking([]() -> int { throw std::runtime_error("kaputt"); },
                         [&](JobOutcome<int> result) { outcome.set_value(std::move(result)); });
  const auto result = outcome.get_future().get();
  ASSERT_TRUE(std::holds_alternative<JobFailure>(result));
  EXPECT_EQ(std::get<JobFailure>(result).message, "blocking job failed: kaputt");
}

}  // namespace
}  // namespace nimbra::test
