#pragma once
// The mod library's commands.
#include <vector>

#include "lib/command.h"

namespace aslt {

std::vector<Command> mods_commands();

}  // namespace aslt
