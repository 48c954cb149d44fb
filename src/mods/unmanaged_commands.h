#pragma once
// The commands on unrecognised entries of the mods folders: mods_scan_unmanaged and mods_adopt_unmanaged.
#include <vector>

#include "lib/command.h"
#include "mods/scan.h"

namespace aslt {

// The list an adoption replies is scanned with the steps.
std::vector<Command> unmanaged_commands(const ScanSteps& steps);

}  // namespace aslt
