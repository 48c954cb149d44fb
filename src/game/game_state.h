#pragma once
// Whether the game runs, and how the launch status ("idle", "launching", "running") follows what is seen.
#include <string>
#include <string_view>

#include "lib/app_state.h"

namespace aslt {

class ProcessList;

// A process of the game carries this in its name (a native build's or the Windows build's under Proton).
inline constexpr std::string_view kGameProcessName = "AshenLattice";

// The status after one look: a game seen is "running"; none seen ends "running" (and "idle" stays), while
// "launching" waits for the game without a time limit.
std::string status_after_check(std::string_view before, bool game_seen);

// Looks at the process list with the status locked, then stores and returns the new status. Without a process
// list nothing is seen.
std::string check_game_state(AppState& state, ProcessList* processes);

}  // namespace aslt
