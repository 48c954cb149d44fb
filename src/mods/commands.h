#pragma once
// The mod library's commands: the scan and switching a mod on or off.
#include <vector>

#include "lib/command.h"
#include "mods/scan.h"

namespace aslt {

// Every list these commands reply is scanned with the steps.
std::vector<Command> mods_commands(const ScanSteps& steps);

}  // namespace aslt
