#include "saves/commands.h"

#include "game/game_state.h"
#include "lib/args.h"
#include "platform/dialogs.h"
#include "platform/platform.h"
#include "saves/backups.h"
#include "saves/slot_archive.h"
#include "saves/slot_import.h"
#include "saves/slots.h"
#include "saves/time_text.h"
#include "util/text.h"
#include "util/utf8.h"

namespace aslt {
namespace {

constexpr const char* kNoSavesRoot = "未找到游戏存档目录";
constexpr const char* kSlotEmpty = "该存档槽位为空";
constexpr const char* kNoSaveFiles = "压缩包中没有存档文件";
constexpr const char* kGameRunning = "游戏已在运行";

const std::vector<FileFilter> kZipFilter{{"ZIP Archive", {"zip"}}};

std::optional<fs::path> root_of(CommandContext& ctx) {
  return saves_root(ctx.state ? ctx.state->game_path_copy() : std::nullopt);
}

// The game writes its slots while it runs: export and import wait until it has ended.
bool game_running(CommandContext& ctx) {
  if (!ctx.state) return false;
  ProcessList* processes = ctx.platform ? ctx.platform->processes : nullptr;
  return check_game_state(*ctx.state, processes) == "running";
}

Dialogs* dialogs_of(CommandContext& ctx) { return ctx.platform ? ctx.platform->dialogs : nullptr; }

std::vector<std::string> slot_parts(const SaveExportOpts& opts) {
  if (opts.modded) return {"modded", opts.slot};
  return {opts.slot};
}

// Checks shared by export and import: a known slot name, a saves root. Nothing when both hold.
std::optional<SimpleResult> refuse_slot(const SaveExportOpts& opts, const std::optional<fs::path>& root) {
  // The name becomes part of paths.
  if (!is_slot_name(opts.slot)) return SimpleResult::refused(fill("无效的存档槽位: {}", {excerpt(opts.slot)}));
  if (!root) return SimpleResult::refused(kNoSavesRoot);
  return std::nullopt;
}

bool folder_exists(const fs::path& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

Reply export_slot(CommandContext& ctx, const SaveExportOpts& opts) {
  std::optional<fs::path> root = root_of(ctx);
  if (auto refused = refuse_slot(opts, root)) return Reply::ok(to_json(*refused));
  fs::path slot = slot_dir(*root, opts.slot, opts.modded);
  if (!folder_exists(slot)) return Reply::ok(to_json(SimpleResult::refused(kSlotEmpty)));
  if (game_running(ctx)) return Reply::ok(to_json(SimpleResult::refused(kGameRunning)));
  Dialogs* dialogs = dialogs_of(ctx);
  std::string name = fill("ASLT_Save_{}_{}.zip", {slot_label(opts.slot, opts.modded), timestamp_string()});
  std::optional<std::string> target = dialogs ? dialogs->save_file("导出存档", name, kZipFilter) : std::nullopt;
  if (!target) return Reply::ok(to_json(SimpleResult::dismissed()));
  if (game_running(ctx)) return Reply::ok(to_json(SimpleResult::refused(kGameRunning)));
  if (auto written = write_export_archive(fs::path(*target), slot, opts); !written)
    return Reply::reject_text(written.error());
  return Reply::ok(to_json(SimpleResult::done()));
}

Reply import_slot(CommandContext& ctx, const SaveExportOpts& opts) {
  std::optional<fs::path> root = root_of(ctx);
  if (auto refused = refuse_slot(opts, root)) return Reply::ok(to_json(*refused));
  if (game_running(ctx)) return Reply::ok(to_json(SimpleResult::refused(kGameRunning)));
  Dialogs* dialogs = dialogs_of(ctx);
  std::vector<std::string> picked =
      dialogs ? dialogs->pick_files(fill("导入存档到 {}", {opts.slot}), kZipFilter, false, StartIn::Downloads) : std::vector<std::string>{};
  if (picked.empty()) return Reply::ok(to_json(SimpleResult::dismissed()));
  fs::path archive(picked.front());

  std::lock_guard<std::mutex> one_at_a_time(save_imports_mutex());
  // What an import cut off by a kill left is finished first.
  recover_interrupted_import(*root);
  // The archive is read before anything is written: one without save files, with several slots, too large for
  // the disk or bound for a linked folder changes nothing.
  Result<SaveArchiveInfo> info = read_save_archive_info(archive);
  if (!info) return Reply::reject_text(info.error());
  if (!info->has_saves_file) return Reply::ok(to_json(SimpleResult::refused(kNoSaveFiles)));
  if (std::optional<std::string> refusal = refuse_import(*info, *root, slot_parts(opts), free_bytes_at(*root)))
    return Reply::ok(to_json(SimpleResult::refused(*refusal)));
  if (game_running(ctx)) return Reply::ok(to_json(SimpleResult::refused(kGameRunning)));

  fs::path slot = slot_dir(*root, opts.slot, opts.modded);
  if (folder_exists(slot)) {
    Result<fs::path> written =
        write_slot_backup(save_backups_dir(), slot, slot_label(opts.slot, opts.modded), timestamp_string());
    if (!written) return Reply::reject_text(written.error());
  }
  if (auto st = unpack_save_archive(archive, *info, *root, slot_parts(opts)); !st) return Reply::reject_text(st.error());
  return Reply::ok(to_json(SimpleResult::done()));
}

// The slots as they are; what an import cut off by a kill left is finished first (unless an import runs now).
SavesResult scan_slots(CommandContext& ctx) {
  std::optional<fs::path> root = root_of(ctx);
  if (root) {
    std::unique_lock<std::mutex> lock(save_imports_mutex(), std::try_to_lock);
    if (lock.owns_lock()) recover_interrupted_import(*root);
  }
  return scan_saves(root);
}

}  // namespace

std::vector<Command> saves_commands() {
  using K = ArgKind;
  const CommandKind S = CommandKind::Sync;
  const CommandKind A = CommandKind::Async;
  const RecordParser opts = record_parser(&read_save_export_opts);
  return {
      // Off the main thread: a slot's save can be anyone's (a shared save), and reading it takes its time.
      {"saves_scan", A, {},
       [](CommandContext& ctx, const Args&) { return Reply::ok(to_json(scan_slots(ctx))); }},
      {"saves_export", A, {{"", K::App}, {"opts", K::Record, opts}},
       [](CommandContext& ctx, const Args& a) { return export_slot(ctx, a.record<SaveExportOpts>("opts")); }},
      {"saves_import", A, {{"", K::App}, {"opts", K::Record, opts}},
       [](CommandContext& ctx, const Args& a) { return import_slot(ctx, a.record<SaveExportOpts>("opts")); }},
      {"saves_delete_backup", S, {{"backupPath", K::Text}},
       [](CommandContext&, const Args& a) {
         return Reply::ok(to_json(delete_backup(a.text("backupPath"), save_backups_dir())));
       }},
  };
}

}  // namespace aslt
