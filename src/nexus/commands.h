#pragma once
// The Nexus Mods commands of the command table.
#include <vector>

#include "lib/command.h"

namespace aslt {

std::vector<Command> nexus_commands();

}  // namespace aslt
