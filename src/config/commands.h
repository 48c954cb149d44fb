#pragma once
// Every command of the settings area: settings, window and shell-open commands.
#include <vector>

#include "lib/command.h"

namespace aslt {

std::vector<Command> config_commands();

}  // namespace aslt
