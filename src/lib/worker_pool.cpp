#include "lib/worker_pool.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace aslt {
namespace {

// Native dialogs block a worker until they close, so the pool grows when every worker is busy instead of letting
// queued tasks wait behind an open dialog.
class WorkerPool {
 public:
  explicit WorkerPool(size_t base) : base_(base) {
    // The first workers count themselves in while later ones are still being started.
    std::lock_guard<std::mutex> g(lock_);
    for (size_t i = 0; i < base_; ++i) spawn();
  }

  void post(std::function<void()> task) {
    std::lock_guard<std::mutex> g(lock_);
    tasks_.push_back(std::move(task));
    if (idle_ + starting_ < tasks_.size()) spawn();
    cv_.notify_one();
  }

 private:
  // Called with lock_ held.
  void spawn() {
    ++starting_;
    std::thread([this] { loop(); }).detach();
  }

  void loop() {
    std::unique_lock<std::mutex> g(lock_);
    --starting_;
    for (;;) {
      ++idle_;
      cv_.wait(g, [this] { return !tasks_.empty(); });
      --idle_;
      auto task = std::move(tasks_.front());
      tasks_.pop_front();
      g.unlock();
      task();
      g.lock();
    }
  }

  size_t base_;
  std::mutex lock_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> tasks_;
  size_t idle_ = 0;
  size_t starting_ = 0;
};

WorkerPool& pool() {
  // Leaked on purpose: workers may still run while the process exits.
  static WorkerPool* p = new WorkerPool(std::max<size_t>(2, std::thread::hardware_concurrency()));
  return *p;
}

}  // namespace

void run_on_worker(std::function<void()> task) { pool().post(std::move(task)); }

}  // namespace aslt
