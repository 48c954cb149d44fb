#pragma once
// The commands of the frameless window's own buttons.
#include <vector>

#include "lib/command.h"

namespace aslt {

std::vector<Command> window_commands();

}  // namespace aslt
