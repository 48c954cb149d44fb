#pragma once
// The commands of the saves area: the slot scan, export, import and the deletion of a backup.
#include <vector>

#include "lib/command.h"

namespace aslt {

std::vector<Command> saves_commands();

}  // namespace aslt
