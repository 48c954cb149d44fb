#pragma once
// The installing commands of the mod library: mods_install (archives picked in a dialog) and mods_install_drop
// (paths dropped on the window).
#include <vector>

#include "lib/command.h"

namespace aslt {

std::vector<Command> install_commands();

}  // namespace aslt
