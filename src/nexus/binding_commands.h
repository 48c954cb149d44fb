#pragma once
// Binding a mod by hand, removing a binding, refreshing one or every bound mod, and listing the updatable ones.
#include <vector>

#include "lib/command.h"
#include "mods/scan.h"
#include "nexus/commands.h"

namespace aslt {

std::vector<Command> binding_commands(const ScanSteps& steps, const NexusSeams& seams);

}  // namespace aslt
