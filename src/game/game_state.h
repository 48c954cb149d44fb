#pragma once
// Whether the game runs, and how the launch status ("idle", "launching", "running") follows what is seen.
#include <chrono>
#include <string>
#include <string_view>

#include "lib/app_state.h"

namespace aslt {

class ProcessList;

// A process of the game carries this in its name (a native build's or the Windows build's under Proton).
inline constexpr std::string_view kGameProcessName = "AshenLattice";
// A launch that shows no game process within this time did not start (Steam took the link and started nothing).
inline constexpr std::chrono::seconds kLaunchTimeLimit{90};

// What one look found, besides the status before it.
struct GameLook {
  bool game_seen = false;
  bool child_ended = false;   // the program started directly has ended
  bool waited_too_long = false;  // the launch began kLaunchTimeLimit or more ago
};

// The status after one look: a game seen is "running"; none seen ends "running" (and "idle" stays), while
// "launching" waits for the game until the program started for it has ended or the time limit has passed.
std::string status_after_check(std::string_view before, const GameLook& look);

// Looks at the process list with the status locked, then stores and returns the new status. Without a process
// list nothing is seen. `now` is the steady clock's time of the look.
std::string check_game_state(AppState& state, ProcessList* processes,
                             std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());

}  // namespace aslt
