// A pool of threads over GLib's GThreadPool that runs move-only work items.
#pragma once

#include <memory>
#include <type_traits>
#include <utility>

typedef struct _GThreadPool GThreadPool;

namespace nimbra::framework {

class ThreadPool {
 public:
  // max_threads < 0 starts a thread whenever all threads are busy; idle threads are reused.
  explicit ThreadPool(int max_threads);
  ~ThreadPool();  // runs everything queued, then waits for the threads
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  template <class Work>
  void submit(Work&& work) {
    push(std::make_unique<Item<std::decay_t<Work>>>(std::forward<Work>(work)));
  }

 private:
  struct ItemBase {
    virtual ~ItemBase() = default;
    virtual void run() = 0;
  };
  template <class Work>
  struct Item final : ItemBase {
    explicit Item(Work&& w) : work(std::move(w)) {}
    explicit Item(const Work& w) : work(w) {}
    void run() override { work(); }
    Work work;
  };

  static void run_item(void* item, void* pool);
  void push(std::unique_ptr<ItemBase> item);

  GThreadPool* pool_;
};

}  // namespace nimbra::framework
