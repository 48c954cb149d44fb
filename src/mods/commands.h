#pragma once
// The mod library's commands: the scan, switching a mod on or off, uninstalling it, its cover, Workshop details.
#include <vector>

#include "lib/command.h"
#include "mods/scan.h"

namespace aslt {

// Every list these commands reply is scanned with the steps.
std::vector<Command> mods_commands(const ScanSteps& steps);

}  // namespace aslt
