#pragma once
// The old version of a mod kept aside while its update installs: moved into <mods>/.asltmm-backup/backup-<ms>,
// moved back when the installation fails, deleted when it succeeds.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "mods/mod_info.h"
#include "util/result.h"

namespace aslt {

namespace fs = std::filesystem;

// The folder of the mods folder that holds the backups of updates under way.
inline constexpr const char* kUpdateBackupFolder = ".asltmm-backup";

// A move of one path to another (rename, else copy and delete).
using MoveFn = std::function<Status(const fs::path& from, const fs::path& to)>;

struct ModBackup {
  fs::path folder;                          // the backup-<ms> folder
  std::vector<std::string> moved_files;     // single-file mod: the names moved, relative to the mod's folder
  std::optional<std::string> sidecar_name;  // single-file mod: the sidecar's file name, when one was moved
};

// Makes <mods>/.asltmm-backup/backup-<ms>, or "-2", "-3"... after it when that is taken, so that no two updates
// share one. A link in place of .asltmm-backup is refused. Failures are "创建备份目录失败: {}".
Result<fs::path> make_backup_folder(const fs::path& mods, int64_t unix_ms);

// Moves the copy into the backup: a folder mod's folder, or a single-file mod's files and then its sidecar. What
// was moved before a failure stays in the backup and is recorded.
Status back_up_mod(const ModInfo& mod, ModBackup& backup, const MoveFn& move);

// Puts back whatever of the copy the backup holds, where the copy was, trying every step; false when any step
// failed (the backup must then stay, as it may hold the only copy). What the backup does not hold is taken to be
// still in its place, so the call may be repeated.
bool restore_mod(const ModInfo& mod, const ModBackup& backup, const MoveFn& move);

// Deletes the backup folder, then .asltmm-backup when it is empty; errors are ignored.
void delete_backup(const fs::path& backup_folder);

}  // namespace aslt
