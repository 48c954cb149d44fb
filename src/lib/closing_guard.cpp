/*
 * Counts live ClosingGuard objects in one process-wide record under a single mutex. The destructor
 * that brings the count to zero wakes blocked waiters and runs the queued callbacks.
 */
#include "lib/closing_guard.h"

#include <condition_variable>
#include <mutex>
#include <vector>

namespace aslt {
namespace {

struct Guards {
  std::mutex lock;
  std::condition_variable none;
  int held = 0;
  std::vector<std::function<void()>> waiting;
};

Guards& guards() {
  static Guards g;
  return g;
}

}  // namespace

ClosingGuard::ClosingGuard() {
  std::lock_guard<std::mutex> g(guards().lock);
  ++guards().held;
}

ClosingGuard::~ClosingGuard() {
  std::vector<std::function<void()>> ready;
  {
    std::lock_guard<std::mutex> g(guards().lock);
    // Only the last guard to drop goes on. Callbacks are swapped out under the lock but run after
    // it is released, so a callback may take a guard itself without deadlocking.
    if (--guards().held > 0) return;
    ready.swap(guards().waiting);
  }
  guards().none.notify_all();
  for (auto& done : ready) done();
}

bool closing_guards_held() {
  std::lock_guard<std::mutex> g(guards().lock);
  return guards().held > 0;
}

void when_no_closing_guard(std::function<void()> done) {
  {
    std::lock_guard<std::mutex> g(guards().lock);
    if (guards().held > 0) {
      guards().waiting.push_back(std::move(done));
      return;
    }
  }
  done();
}

void wait_for_closing_guards() {
  std::unique_lock<std::mutex> g(guards().lock);
  guards().none.wait(g, [] { return guards().held == 0; });
}

}  // namespace aslt
