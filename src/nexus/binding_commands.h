#pragma once
// Binding a mod by hand, removing a binding, refreshing one or every bound mod, and listing the updatable ones.
#include <memory>
#include <vector>

#include "lib/command.h"
#include "mods/scan.h"
#include "nexus/commands.h"
#include "nexus/update_check_guard.h"

namespace aslt {

// The update checks of the table (refresh-one and refresh-all) share `guard`: one table, one guard.
std::vector<Command> binding_commands(const ScanSteps& steps, const NexusSeams& seams,
                                      std::shared_ptr<UpdateCheckGuard> guard);

}  // namespace aslt
