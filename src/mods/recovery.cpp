/*
 * Finishes or undoes what a cut run left beside the mods. recover_game_mods runs
 * recover_mods_folders at most once per resolved mods folder and holds a static mutex through the
 * work. That work replays update journals across the mods, disabled and Workshop folders, then
 * sweeps temporary folders in mods and mods_disabled by their prefix, and last removes a cut
 * restore's files.
 */
#include "mods/recovery.h"

#include <cstdio>
#include <mutex>
#include <set>

#include "lib/closing_guard.h"
#include "mods/folder_ops.h"
#include "mods/folders.h"
#include "mods/install_stage.h"
#include "mods/restore.h"
#include "mods/update_swap.h"
#include "util/files.h"
#include "util/temp_dir.h"
#include "util/utf8.h"

namespace aslt {
namespace {

constexpr std::string_view kMovePrefix = ".asltmm-move-";

// The leftovers directly inside one folder that holds mods.
void sweep_folder(const fs::path& folder, const RecoveryLog& log) {
  for (const DirEntry& e : list_dir_sorted(folder)) {
    // Only folders with a temporary name are touched; one whose prefix matches none below is left
    // alone.
    if (!e.is_dir || !is_temporary_name(e.name)) continue;
    if (e.name.starts_with(kInstallStagePrefix)) {  // an install over a disabled mod stages beside it
      (void)recover_install_stage(folder, e.path, log);
    } else if (e.name.starts_with(kUnwrapAsidePrefix)) {
      recover_unwrap_aside(e.path, log);
    } else if (e.name.starts_with(kMovePrefix)) {
      std::error_code ec;
      fs::remove_all(e.path, ec);
      log("[mods] recovery: removed the copy of a cut move in " + path_text(folder.filename()));
    }
  }
}

}  // namespace

void recovery_log_line(const std::string& line) {
  std::fprintf(stderr, "%s\n", printable_text(line).c_str());
  std::fflush(stderr);
}

void recover_mods_folders(const ScanFolders& f, const RecoveryLog& log) {
  std::error_code ec;
  if (!fs::is_directory(f.mods, ec)) return;
  std::vector<fs::path> holders{f.mods, f.mods_disabled};
  holders.insert(holders.end(), f.workshop.begin(), f.workshop.end());
  recover_update_journals(f.mods, holders, log);
  sweep_folder(f.mods, log);
  sweep_folder(f.mods_disabled, log);
  recover_cut_restore(f.mods, log);
}

void recover_game_mods(const std::string& game_path) {
  static std::mutex lock;
  static std::set<fs::path> done;
  std::error_code ec;
  fs::path key = fs::weakly_canonical(mods_dir(game_path), ec);
  // When the path cannot be resolved, its normalised spelling is the key.
  if (ec) key = mods_dir(game_path).lexically_normal();
  std::lock_guard<std::mutex> g(lock);
  // The key is recorded before the work while the lock is held, so a concurrent caller waits and
  // then returns.
  if (!done.insert(key).second) return;
  ClosingGuard moving;  // the recovery moves the player's folders too
  recover_mods_folders(scan_folders_for(game_path), recovery_log_line);
}

}  // namespace aslt
