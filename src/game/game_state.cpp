#include "game/game_state.h"

#include "platform/process_list.h"

namespace aslt {

std::string status_after_check(std::string_view before, bool game_seen) {
  if (game_seen) return "running";
  return before == "launching" ? "launching" : "idle";
}

std::string check_game_state(AppState& state, ProcessList* processes) {
  std::string before;
  bool seen = false;
  {
    // The status stays locked during the look and is copied under the same lock.
    std::lock_guard<std::mutex> g(state.launch_status_lock);
    seen = processes && processes->any_named(kGameProcessName);
    before = state.launch_status;
  }
  std::string after = status_after_check(before, seen);
  if (after != before) {
    std::lock_guard<std::mutex> g(state.launch_status_lock);
    state.launch_status = after;
  }
  return after;
}

}  // namespace aslt
