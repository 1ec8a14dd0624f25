// The shared runtime for command tasks: a few task workers for short work, and a pool for
// blocking work that grows with the number of jobs in flight.
#pragma once

#include <exception>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "framework/thread_pool.h"

namespace nimbra::framework {

// A blocking job that did not run to its end.
struct JobFailure {
  std::string message;
};

template <class T>
using JobOutcome = std::variant<T, JobFailure>;

class AsyncRuntime {
 public:
  AsyncRuntime();

  // Runs a short, non-blocking task on a task worker.
  template <class Task>
  void spawn(Task&& task) {
    tasks_.submit(std::forward<Task>(task));
  }

  // Runs `job` on the pool for blocking work; then `done` gets its outcome as a new task.
  // No task worker waits while the job runs.
  template <class Job, class Done>
  void spawn_blocking(Job&& job, Done&& done) {
    blocking_.submit([this, job = std::forward<Job>(job), done = std::forward<Done>(done)]() mutable {
      using Result = std::invoke_result_t<Job&>;
      JobOutcome<Result> outcome = run_to_end(job);
      spawn([done = std::move(done), outcome = std::move(outcome)]() mutable { done(std::move(outcome)); });
    });
  }

 private:
  template <class Job>
  static JobOutcome<std::invoke_result_t<Job&>> run_to_end(Job& job) {
    try {
      return job();
    } catch (const std::exception& e) {
      return JobFailure{std::string("blocking job failed: ") + e.what()};
    } catch (...) {
      return JobFailure{"blocking job failed"};
    }
  }

  // Declared in this order so that the blocking pool drains first and can still hand its
  // outcomes to the task workers.
  ThreadPool tasks_;
  ThreadPool blocking_;
};

// The process's runtime, created on first use and kept until the process ends.
AsyncRuntime& shared_runtime();

}  // namespace nimbra::framework
