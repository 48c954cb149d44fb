#pragma once
// The mods folder's backup and restore commands: mods_backup and mods_restore, each through a native dialog.
#include <vector>

#include "lib/command.h"
#include "mods/scan.h"

namespace aslt {

// The list a restore replies is scanned with the steps.
std::vector<Command> backup_commands(const ScanSteps& steps);

}  // namespace aslt
