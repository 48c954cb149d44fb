// The composition root: the areas whose commands the program offers, and what one area lends another.
#include "main/command_table.h"

#include <thread>

#include "config/commands.h"
#include "config/config.h"
#include "game/commands.h"
#include "mods/backup_commands.h"
#include "mods/commands.h"
#include "mods/cover.h"
#include "mods/install_commands.h"
#include "mods/recovery.h"
#include "mods/unfinished_files.h"
#include "mods/unmanaged_commands.h"
#include "nexus/commands.h"
#include "nexus/download_files.h"
#include "nexus/scan_step.h"
#include "nexus/sidecar_migration.h"
#include "pagedata/commands.h"
#include "saves/commands.h"
#include "translate/commands.h"

namespace aslt {

const std::vector<Command>& command_table() {
  static const std::vector<Command> table = [] {
    // What is attached to each scanned mod, in this order: its Nexus binding, then its cover.
    const ScanSteps scan_steps{attach_nexus_binding, attach_cover};

    // One line per area; each area registers its own commands next to their bodies.
    std::vector<Command> all;
    append_commands(all, config_commands());
    append_commands(all, page_data_commands());
    append_commands(all, mods_commands(scan_steps));
    append_commands(all, nexus_commands(scan_steps));
    append_commands(all, install_commands(scan_steps));
    append_commands(all, backup_commands(scan_steps));
    append_commands(all, unmanaged_commands(scan_steps));
    append_commands(all, sidecar_migration_commands());
    append_commands(all, game_commands());
    append_commands(all, saves_commands());
    append_commands(all, translate_commands());
    return all;
  }();
  return table;
}

void recover_at_start() {
  // The mods folders on a thread of their own, beside the window's start: the first scan waits for them (and would
  // do the work itself should it come first).
  if (std::optional<std::string> game = stored_game_path())
    std::thread([game = *game] { recover_game_mods(game); }).detach();
  remove_unfinished_files(unfinished_files_list(), recovery_log_line);
  // No job runs before this returns, so every download folder is an earlier run's.
  if (std::optional<std::filesystem::path> cache = download_cache_dir())
    if (size_t n = sweep_download_folders(*cache))
      recovery_log_line("[nexus] recovery: removed " + std::to_string(n) + " downloads left from an earlier run");
}

}  // namespace aslt
