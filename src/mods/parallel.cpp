/*
 * Spreads work over indices with a shared atomic counter: each thread, the caller included, claims
 * the next index until count is reached, so each index goes to one thread.
 */
#include "mods/parallel.h"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

namespace aslt {

void for_each_parallel(size_t count, const std::function<void(size_t)>& work) {
  std::atomic<size_t> next{0};
  auto run = [&] {
    for (size_t i; (i = next.fetch_add(1)) < count;) work(i);
  };
  std::vector<std::thread> helpers;
  // One helper per 64 items, at most 3: 100 items give 1 helper, 200 give 3, and fewer than 64
  // give none.
  size_t wanted = std::min<size_t>(3, count / 64);
  for (size_t i = 0; i < wanted; ++i) {
    try {
      helpers.emplace_back(run);
    } catch (const std::system_error&) {
      break;  // no thread to be had: this thread does the rest
    }
  }
  run();
  for (std::thread& t : helpers) t.join();
}

}  // namespace aslt
