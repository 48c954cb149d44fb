/*
 * Derives the launch status from one look at the process list. check_game_state gathers a GameLook
 * and copies the old status under the status lock. status_after_check then decides the new status
 * without touching any state. A changed status is written back under the lock again, and the
 * launch watch is dropped once the status leaves "launching".
 */
#include "game/game_state.h"

#include "platform/process_list.h"

namespace aslt {

std::string status_after_check(std::string_view before, const GameLook& look) {
  if (look.game_seen) return "running";
  // Example: "launching" with no game seen, the program still running and 30 s elapsed stays
  // "launching"; the same at 90 s gives "idle".
  if (before == "launching" && !look.child_ended && !look.waited_too_long) return "launching";
  return "idle";
}

std::string check_game_state(AppState& state, ProcessList* processes, std::chrono::steady_clock::time_point now) {
  std::string before;
  GameLook look;
  {
    // The status stays locked during the look and is copied under the same lock.
    std::lock_guard<std::mutex> g(state.launch_status_lock);
    look.game_seen = processes && processes->any_named(kGameProcessName);
    before = state.launch_status;
    if (before == "launching" && state.launch_watch) {
      const AppState::LaunchWatch& w = *state.launch_watch;
      look.child_ended = w.child_ended && w.child_ended();
      look.waited_too_long = now - w.started >= kLaunchTimeLimit;
    }
  }
  std::string after = status_after_check(before, look);
  if (after != before) {
    std::lock_guard<std::mutex> g(state.launch_status_lock);
    state.launch_status = after;
    if (after != "launching") state.launch_watch.reset();
  }
  return after;
}

}  // namespace aslt
