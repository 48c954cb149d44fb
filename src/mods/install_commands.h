#pragma once
// The installing commands of the mod library: mods_install (archives picked in a dialog) and mods_install_drop
// (paths dropped on the window).
#include <vector>

#include "lib/command.h"
#include "mods/scan.h"

namespace aslt {

// The list each reply carries is scanned with the steps.
std::vector<Command> install_commands(const ScanSteps& steps);

}  // namespace aslt
