#pragma once
// The one command table: every area's commands, in the order the areas are listed in command_table.cpp.
#include <vector>

#include "lib/command.h"

namespace aslt {

const std::vector<Command>& command_table();

}  // namespace aslt
