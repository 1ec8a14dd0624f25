/*
 * Runs move-only work items on a GLib thread pool. An item travels as a raw pointer from push to
 * run_item, which takes ownership back and deletes it after running.
 */
#include "framework/thread_pool.h"

#include <cstdio>
#include <exception>
#include <string>

#include <glib.h>

#include "framework/fatal_stop.h"

namespace nimbra::framework {
ThreadPool::ThreadPool(int max_threads) {
  GError* error = nullptr;
  // A non-exclusive pool starts threads only on demand.
  pool_ = g_thread_pool_new(&ThreadPool::run_item, this, max_threads, FALSE, &error);
  if (!pool_) fatal_stop(std::string("OS can't spawn worker thread: ") + (error ? error->message : "unknown error"));
  g_clear_error(&error);
}

ThreadPool::~ThreadPool() { g_thread_pool_free(pool_, FALSE, TRUE); }

void ThreadPool::push(std::unique_ptr<ItemBase> item) {
  GError* error = nullptr;
  // Released first: from here on the pool owns the item, and run_item deletes it.
  const bool started = g_thread_pool_push(pool_, item.release(), &error);
  // The item stays queued; it is only lost when there is no thread at all to run it.
  if (!started && g_thread_pool_get_num_threads(pool_) == 0)
    fatal_stop(std::string("OS can't spawn worker thread: ") + (error ? error->message : "unknown error"));
  g_clear_error(&error);
}

void ThreadPool::run_item(void* item, void* /*pool*/) {
  std::unique_ptr<ItemBase> owned(static_cast<ItemBase*>(item));
  // Exceptions are logged, so none escapes into a GLib worker thread.
  try {
    owned->run();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "work item failed: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "work item failed\n");
  }
}

}  // namespace nimbra::framework
