// The guards of steps that move a player's files: the window's close, deferred while one is held, runs when the
// last one goes, from the thread that drops it; the end of the process waits for them.
#include "lib/closing_guard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

namespace aslt {
namespace {

TEST(ClosingGuard, TheDeferredCloseRunsOnceTheLastGuardIsDropped) {
  int closed = 0;
  when_no_closing_guard([&] { ++closed; });
  EXPECT_EQ(closed, 1) << "nothing held: at once";

  std::optional<ClosingGuard> first(std::in_place), second(std::in_place);
  EXPECT_TRUE(closing_guards_held());
  when_no_closing_guard([&] { ++closed; });
  first.reset();
  EXPECT_EQ(closed, 1) << "one step still runs";
  second.reset();
  EXPECT_EQ(closed, 2);
  EXPECT_FALSE(closing_guards_held());
  ClosingGuard later;
  EXPECT_EQ(closed, 2) << "a close runs once";
}

TEST(ClosingGuard, TheEndWaitsForAStepOnAnotherThread) {
  std::atomic<bool> step_done{false};
  std::atomic<bool> started{false};
  std::thread step([&] {
    ClosingGuard moving;
    started = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    step_done = true;
  });
  while (!started) std::this_thread::yield();
  wait_for_closing_guards();
  EXPECT_TRUE(step_done);
  step.join();
}

}  // namespace
}  // namespace aslt
