#pragma once
// The one command table: every area's commands, in the order the areas are listed in command_table.cpp.
#include <vector>

#include "lib/command.h"

namespace aslt {

const std::vector<Command>& command_table();

// What a start finishes or undoes of an earlier run that was cut, before anything else looks at the files: the
// stored game's mods folders (the journals of updates, the stages of installations and other leftovers; the first
// scan waits for them), a mods backup's unfinished archive and the downloads left in the cache.
void recover_at_start();

}  // namespace aslt
