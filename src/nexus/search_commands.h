#pragma once
// Finding a mod's page without its id: the name search and the automatic match by a file's MD5 digest.
#include <vector>

#include "lib/command.h"
#include "mods/scan.h"
#include "nexus/commands.h"

namespace aslt {

std::vector<Command> search_commands(const ScanSteps& steps, const NexusSeams& seams);

}  // namespace aslt
