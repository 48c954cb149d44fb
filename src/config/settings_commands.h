#pragma once
// The commands of the settings: the game folder, the Nexus Mods settings, the language and the system locale.
#include <vector>

#include "lib/command.h"

namespace aslt {

std::vector<Command> settings_commands();

}  // namespace aslt
