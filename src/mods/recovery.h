#pragma once
// What an earlier run left beside the mods when it was cut (closed, killed, out of disk) is finished or undone
// before anything of this run looks at them: first the journals of updates (each mod back to its old version or on
// to its new one), then the installations' stages (a complete one merged, an unfinished one deleted), the liftings
// of nested mods, the copies of moves across file systems and the staged files of a restore.
#include <functional>
#include <string>

#include "mods/scan.h"

namespace aslt {

using RecoveryLog = std::function<void(const std::string& line)>;

// One line of the recovery on standard error, its control characters escaped.
void recovery_log_line(const std::string& line);

// The work above for the folders of one game; each step logs what it did.
void recover_mods_folders(const ScanFolders& folders, const RecoveryLog& log);

// recover_mods_folders for the game's folders, once per mods folder and process: the first call does the work
// (others wait for it), later ones return at once. Lines go to standard error. Every command that reads or changes
// the mods calls it before it starts (the scan does); the start of the program calls it for the stored game.
void recover_game_mods(const std::string& game_path);

}  // namespace aslt
