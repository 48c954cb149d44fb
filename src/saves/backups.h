#pragma once
// The automatic slot backups in the program's save_backups folder: their names and their deletion.
#include <filesystem>
#include <string>
#include <string_view>

#include "saves/records.h"

namespace aslt {

namespace fs = std::filesystem;

inline constexpr std::string_view kBackupOutsideText = "只能删除自动备份文件夹中的备份";

// The slot's label in file names: "profile2", or "profile2_modded".
std::string slot_label(std::string_view slot, bool modded);

// "auto_backup_<label>_<stamp>.zip", with "-2", "-3", ... before ".zip" for the n-th try.
std::string backup_file_name(std::string_view label, std::string_view stamp, int attempt);

// The order of the backups list, newest first: names descending by their bytes, except that the numbered names of
// one second ("...<stamp>-2.zip", "...<stamp>-10.zip") follow their number down to the first, unnumbered one.
bool backup_listed_before(std::string_view a, std::string_view b);

// Deletes one entry (a file or a link, never what a link points to) whose folder is `backups_dir`; a missing one
// counts as deleted. Any other path is refused.
SimpleResult delete_backup(const std::string& backup_path, const fs::path& backups_dir);

}  // namespace aslt
