#pragma once
// An update puts a mod's new version in place of its old one so that a stop at any moment leaves the mod cleanly
// one or the other. Before the old version moves, a small journal is written atomically beside its backup
// (<mods>/.asltmm-backup/backup-<ms>.json), naming the copy, the backup folder and the installation's stage; the
// next start reads it before anything else looks at the mods: a stage whose merge had begun holds the whole new
// version and is merged to its end, anything earlier puts the old version back.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "mods/mod_info.h"
#include "mods/update_backup.h"
#include "util/result.h"

namespace aslt {

namespace fs = std::filesystem;

using LogFn = std::function<void(const std::string& line)>;

// The failure of an update whose download holds nothing that the scan lists as a mod.
inline constexpr const char* kNoModInUpdateText = "下载的文件中没有可识别的 MOD（缺少 MOD 描述文件），已保留原版本";

// Moves the copy `old` into a backup, installs the archive into the mods folder and deletes the backup; on any
// failure the old version comes back as it was and the installation leaves nothing. Returns the top-level names of
// the mods folder that the installation made. Failures: those of make_backup_folder and back_up_mod, "解压失败，已
// 回滚: <why>" (the old version back in place), and "解压失败，回滚未完成，原版本保留在: <backup>" when it could
// not all be put back (the backup and the journal then stay for the next start to try again).
// `before_merge`, when given, sees the complete new version in the stage's tree just before it is merged, with the
// tree's names that the mods folder did not have: what it writes there (the mod's binding) goes into place with it.
using BeforeMerge = std::function<void(const fs::path& tree, const std::vector<std::string>& new_names)>;
Result<std::vector<std::string>> swap_in_update(const ModInfo& old, const fs::path& archive, const fs::path& mods,
                                                int64_t unix_ms, const MoveFn& move, const LogFn& log,
                                                const BeforeMerge& before_merge = nullptr);

// The journals in the mods folder's backup folder, each carried out as above, and then the backups that no
// journal needs: an older run's backup without a journal (the only copy of a version, when that run was cut) goes
// back into the mods folder where its name is free and is deleted where it is not. `holders` are the folders a
// copy may lie in (the mods folder, the folder of disabled mods, the Workshop folders); a journal naming another
// is not followed.
void recover_update_journals(const fs::path& mods, const std::vector<fs::path>& holders, const LogFn& log);

}  // namespace aslt
