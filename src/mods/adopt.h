#pragma once
// Carrying out the repair proposed for an unrecognised entry of a mods folder.
#include <string>

#include "mods/mod_info.h"
#include "mods/scan.h"
#include "mods/unmanaged.h"

namespace aslt {

// Repairs the entry the page sent back. Only a direct child of the game's mods or mods_disabled folder that is no
// link is touched, and only with the repair the entry gets when it is classified again now (the page's `action`
// must still be that one; its `target` is not used). On success the reply carries the fresh scan.
ModResult adopt_unmanaged(const std::string& game_path, const UnmanagedEntry& entry, const ScanSteps& steps);

}  // namespace aslt
