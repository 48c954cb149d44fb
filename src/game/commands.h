#pragma once
// The commands of the game area: launch and running state, version, logs and the crash analysis.
#include <vector>

#include "lib/command.h"

namespace aslt {

std::vector<Command> game_commands();

}  // namespace aslt
