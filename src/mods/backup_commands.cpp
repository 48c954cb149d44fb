/*
 * Builds the two backup commands, each asynchronous, each choosing its file through a native
 * dialog when the platform offers one. Without a game path they fail. With no dialogs, or when the
 * dialog is cancelled, they reply with an empty result. Both run recover_game_mods on the mods
 * folders before touching them. A backup replies bare success; a restore runs under an InstallStep
 * and replies with a fresh scan.
 */
#include "mods/backup_commands.h"

#include "mods/backup.h"
#include "mods/folders.h"
#include "mods/install_lock.h"
#include "mods/mod_reply.h"
#include "mods/recovery.h"
#include "mods/restore.h"
#include "mods/unfinished_files.h"
#include "platform/dialogs.h"
#include "platform/platform.h"

namespace aslt {
namespace {

const std::vector<FileFilter> kZipFilter = {{"ZIP Archive", {"zip"}}};

// A dismissed dialog: no success and no message, so the page shows nothing.
Reply dismissed() { return respond_mod_result(ModResult{}); }

Dialogs* dialogs_of(const CommandContext& ctx) { return ctx.platform ? ctx.platform->dialogs : nullptr; }

}  // namespace

std::vector<Command> backup_commands(const ScanSteps& steps) {
  CommandBody mods_backup = [](CommandContext& ctx, const Args&) {
    std::optional<std::string> game = ctx.state->game_path_copy();
    if (!game) return respond_mod_result(ModResult::failure("Game path not set"));
    Dialogs* dialogs = dialogs_of(ctx);
    std::optional<std::string> target;
    // Without a dialog service target stays empty, which is handled exactly like a cancelled
    // dialog.
    if (dialogs) target = dialogs->save_file("Save MOD Backup", mods_backup_default_name(), kZipFilter);
    if (!target) return dismissed();
    recover_game_mods(*game);
    if (auto st = write_mods_backup(mods_dir(*game), *target, unfinished_files_list()); !st)
      return respond_mod_result(ModResult::failure(st.error()));
    ModResult done;
    done.success = true;
    return respond_mod_result(done);
  };
  CommandBody mods_restore = [steps](CommandContext& ctx, const Args&) {
    std::optional<std::string> game = ctx.state->game_path_copy();
    if (!game) return respond_mod_result(ModResult::failure("Game path not set"));
    Dialogs* dialogs = dialogs_of(ctx);
    std::vector<std::string> picked;
    if (dialogs) picked = dialogs->pick_files("Select MOD Backup", kZipFilter, false, StartIn::Default);
    // Only the first path returned is restored.
    if (picked.empty()) return dismissed();
    recover_game_mods(*game);
    Status restored = [&] {
      // The step guard is held only for the restore call, so the rescan runs after it ends.
      InstallStep restoring;
      return restore_mods_backup(picked.front(), mods_dir(*game));
    }();
    if (!restored) return respond_mod_result(ModResult::failure(restored.error()));
    return respond_mod_result(ModResult::ok(scan_mods(*game, steps)));
  };
  return {
      {"mods_backup", CommandKind::Async, {{"", ArgKind::App}, {"", ArgKind::State}}, mods_backup},
      {"mods_restore", CommandKind::Async, {{"", ArgKind::App}, {"", ArgKind::State}}, mods_restore},
  };
}

}  // namespace aslt
