#pragma once
// Steps that move a player's files (an installation, an update's swap of versions, a restore) hold a ClosingGuard
// while they run: the window's close then waits for them to finish or roll back, and the process never ends in the
// middle of one.
#include <functional>

namespace aslt {

class ClosingGuard {
 public:
  ClosingGuard();
  ~ClosingGuard();
  ClosingGuard(const ClosingGuard&) = delete;
  ClosingGuard& operator=(const ClosingGuard&) = delete;
};

// Whether any step holds a guard now.
bool closing_guards_held();

// Calls `done` once no guard is held: at once when none is, else on the thread that drops the last one.
void when_no_closing_guard(std::function<void()> done);

// Blocks until no guard is held.
void wait_for_closing_guards();

}  // namespace aslt
