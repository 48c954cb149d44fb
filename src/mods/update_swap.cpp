/*
 * Replaces a mod's old version with an installed archive under a journal, and completes or undoes
 * a cut swap at the next start. swap_in_update makes the backup folder and stage, writes the
 * journal, moves the old copy aside, stages and merges the archive, then clears backup, stage and
 * journal in one finish step. recover_update_journals reads each journal back, refusing one that
 * names an unknown holder or unsafe names, and carries it out. It finishes a stage whose merge had
 * begun, or else restores the old copy, and then removes backups that no journal still needs.
 */
#include "mods/update_swap.h"

#include <set>

#include "lib/startup.h"
#include "mods/folders.h"
#include "mods/install.h"
#include "mods/install_stage.h"
#include "util/files.h"
#include "util/json.h"
#include "util/test_stops.h"
#include "util/text.h"
#include "util/tree_copy.h"

namespace aslt {
namespace {

constexpr uint64_t kJournalLimit = 1 << 20;

// What a journal says: the copy, where it lies, and the two folders of its update.
struct Journal {
  ModInfo copy;         // is_folder, folder_name, path and files
  fs::path holder;      // the folder that holds the copy
  std::string backup;   // a name in the backup folder
  std::string stage;    // a name in the mods folder
};

// A folder mod lies in the folder above it; a single-file mod's path is already the folder its
// file names are relative to.
fs::path holder_of(const ModInfo& copy) { return copy.is_folder ? fs::path(copy.path).parent_path() : fs::path(copy.path); }

// For the backup folder <mods>/.asltmm-backup/backup-1700 the journal is
// <mods>/.asltmm-backup/backup-1700.json, a sibling, so deleting the folder leaves it in place.
fs::path journal_path(const fs::path& backup_folder) {
  return backup_folder.parent_path() / (backup_folder.filename().string() + ".json");
}

Status write_journal(const fs::path& path, const Journal& j) {
  ojson files = ojson::array();
  for (const std::string& f : j.copy.files) files.push_back(f);
  ojson record{{"backup", j.backup},
               {"stage", j.stage},
               {"holder", path_text(j.holder)},
               {"folderName", j.copy.folder_name},
               {"isFolder", j.copy.is_folder},
               {"files", files}};
  return write_file_atomic(path, dump_pretty(record));
}

bool safe_relative(const std::string& name) {
  if (name.empty() || name.find('\0') != std::string::npos || name.front() == '/') return false;
  for (const fs::path& part : fs::path(name))
    if (!is_safe_component(part.string())) return false;
  return true;
}

// The journal at `path`, when it is whole and names only what an update of this mods folder can name.
std::optional<Journal> read_journal(const fs::path& path, const std::vector<fs::path>& holders) {
  std::optional<std::string> text = read_file(path, kJournalLimit);
  if (!text) return std::nullopt;
  std::optional<json> value = parse_json(*text);
  if (!value || !value->is_object()) return std::nullopt;
  auto text_of = [&](const char* key) -> std::optional<std::string> {
    auto it = value->find(key);
    if (it == value->end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
  };
  std::optional<std::string> backup = text_of("backup"), stage = text_of("stage"), holder = text_of("holder"),
                             folder = text_of("folderName");
  auto is_folder = value->find("isFolder");
  auto files = value->find("files");
  if (!backup || !stage || !holder || !folder || is_folder == value->end() || !is_folder->is_boolean() ||
      files == value->end() || !files->is_array())
    return std::nullopt;
  // Backup and stage must be single safe components with the expected prefixes, so carry_out only
  // ever touches a backup-* folder in .asltmm-backup and an install stage in the mods folder.
  if (!is_safe_component(*backup) || !backup->starts_with("backup-") || !is_safe_component(*stage) ||
      !stage->starts_with(kInstallStagePrefix) || !is_safe_component(*folder))
    return std::nullopt;
  Journal j;
  j.backup = *backup;
  j.stage = *stage;
  j.holder = fs::path(*holder).lexically_normal();
  // The holder matches a known folder either textually after normalisation or as the same file
  // system object; an error from equivalent, such as a missing path, counts as no match.
  bool known = false;
  for (const fs::path& h : holders) {
    std::error_code ec;
    known = known || h.lexically_normal() == j.holder || fs::equivalent(h, j.holder, ec);
  }
  if (!known) return std::nullopt;
  j.copy.is_folder = is_folder->get<bool>();
  j.copy.folder_name = *folder;
  // The copy's path is rebuilt as holder_of would give it back: holder/folderName for a folder
  // mod, the holder itself for a single-file mod.
  j.copy.path = path_text(j.copy.is_folder ? j.holder / *folder : j.holder);
  for (const json& f : *files) {
    // One bad file name drops the whole journal, which is then handled as unreadable.
    if (!f.is_string() || !safe_relative(f.get<std::string>())) return std::nullopt;
    j.copy.files.push_back(f.get<std::string>());
  }
  return j;
}

// The backup as an update of `copy` fills it: everything of the copy that is in there.
ModBackup backup_of(const ModInfo& copy, const fs::path& folder) {
  // The whole file list becomes moved_files: restore_mod skips names the backup lacks, so names
  // that were never moved do no harm.
  ModBackup backup{folder, copy.files, std::nullopt};
  for (const char* ext : {".nexus.meta", ".nexus.json"})
    if (entry_exists(folder / (copy.folder_name + ext))) {
      backup.sidecar_name = copy.folder_name + ext;
      break;
    }
  return backup;
}

void remove_quietly(const fs::path& p) {
  std::error_code ec;
  fs::remove_all(p, ec);
}

// An older run's backup that no journal names: each entry goes back where its name is free in the mods folder.
void recover_unjournaled_backup(const fs::path& mods, const fs::path& folder, const LogFn& log) {
  for (const DirEntry& e : list_dir_sorted(folder)) {
    const fs::path home = mods / e.name;
    // An entry whose name is taken in the mods folder is not moved and is deleted with the folder
    // below.
    if (!entry_exists(home) && move_path_with_fallback(e.path, home))
      log("[mods] recovery: put " + debug_quoted(path_text(e.name)) + " back from a backup without a journal");
  }
  remove_quietly(folder);
}

void carry_out(const fs::path& mods, const Journal& j, const fs::path& journal, const LogFn& log) {
  const fs::path backup = mods / kUpdateBackupFolder / j.backup;
  const fs::path stage = mods / j.stage;
  const std::string shown = debug_quoted(j.copy.folder_name);
  const MoveFn move = [](const fs::path& from, const fs::path& to) { return move_path_with_fallback(from, to); };
  bool merged = false;
  // Only a stage whose merge had begun is finished forward; when that recovery fails, the old
  // version is restored instead.
  if (entry_exists(stage) && install_stage_merging(stage)) {
    merged = recover_install_stage(mods, stage, log);
    if (merged) log("[mods] recovery: the update of " + shown + " was completed; its old version is deleted");
  }
  if (!merged) {
    std::error_code ec;
    // Checked before restoring, because restore_mod empties the backup; it only decides whether
    // the undo is logged.
    const bool had_backup = entry_exists(backup) && !fs::is_empty(backup, ec);
    if (!restore_mod(j.copy, backup_of(j.copy, backup), move)) {
      log("[mods] recovery: the old version of " + shown + " could not all be put back; it stays in " +
          debug_quoted(path_text(backup)));
      return;  // the journal stays: the next start tries again
    }
    if (had_backup) log("[mods] recovery: the cut update of " + shown + " was undone; its old version is back");
    if (entry_exists(stage)) recover_install_stage(mods, stage, log);
  }
  // Backup and stage go only once the mod is settled, and the journal goes last, so a cut before
  // this point is retried at the next start.
  remove_quietly(backup);
  remove_quietly(stage);
  std::error_code ec;
  fs::remove(journal, ec);
}

}  // namespace

Result<std::vector<std::string>> swap_in_update(const ModInfo& old, const fs::path& archive, const fs::path& mods,
                                                int64_t unix_ms, const MoveFn& move, const LogFn& log,
                                                const BeforeMerge& before_merge) {
  Result<fs::path> folder = make_backup_folder(mods, unix_ms);
  if (!folder) return folder;
  const fs::path journal = journal_path(*folder);
  Result<InstallStage> stage = InstallStage::create(mods);
  // The journal is written only once the stage exists, as it must name both folders; either
  // failure removes the new backup folder again.
  Status written = stage ? write_journal(journal, Journal{old, holder_of(old), path_text(folder->filename()),
                                                          path_text(stage->path().filename())})
                         : Status(make_error(stage.error()));
  if (!written) {
    delete_backup(*folder);
    return make_error(fill("创建备份目录失败: {}", {written.error()}));
  }
  test_stop_point("update-journal-written");

  ModBackup backup{*folder, {}, std::nullopt};
  // Cut or failed from here on, the old version comes back; the journal goes last, once nothing needs it.
  auto finish = [&](bool put_back) {
    if (put_back) test_stop_point("update-restoring");
    // A failed restore returns before anything is deleted, leaving backup, stage and journal for
    // recover_update_journals.
    if (put_back && !restore_mod(old, backup, move)) return false;
    test_stop_point("update-backup-done");
    delete_backup(*folder);
    remove_quietly(stage->path());
    std::error_code ec;
    fs::remove(journal, ec);
    fs::remove(journal.parent_path(), ec);  // only when empty
    return true;
  };
  auto rolled_back = [&](const std::string& why) -> Error {
    if (!finish(true)) {
      log("[mods] update: restore incomplete, backup kept at " + debug_quoted(path_text(*folder)));
      return make_error(fill("解压失败，回滚未完成，原版本保留在: {}", {path_text(*folder)}));
    }
    return make_error(fill("解压失败，已回滚: {}", {why}));
  };

  // What was moved before a failure goes back; should that fail too, the journal stays for the next start.
  if (Status saved = back_up_mod(old, backup, move); !saved) {
    (void)finish(true);
    return saved;
  }
  test_stop_point("update-old-moved");
  std::set<std::string> before;
  // before is filled by stage_archive and later tells which names are new, both for before_merge
  // and for names_made.
  if (Status staged = stage_archive(archive, *stage, before); !staged) return rolled_back(staged.error());
  test_stop_point("update-staged");
  if (!stage_holds_mod(*stage)) return rolled_back(kNoModInUpdateText);
  if (before_merge) {
    std::vector<std::string> new_names;
    for (const DirEntry& e : list_dir_sorted(stage->tree()))
      if (!before.count(e.name)) new_names.push_back(e.name);
    before_merge(stage->tree(), new_names);
  }
  if (Status merged = stage->merge(); !merged) return rolled_back(merged.error());
  // finish(false) never restores, so it cannot fail; the new version is in place and the backup is
  // simply discarded.
  finish(false);
  return names_made(mods, before);
}

void recover_update_journals(const fs::path& mods, const std::vector<fs::path>& holders, const LogFn& log) {
  const fs::path root = mods / kUpdateBackupFolder;
  std::error_code ec;
  // symlink_status makes a link in place of .asltmm-backup count as no folder, so recovery never
  // works through one.
  if (!fs::is_directory(fs::symlink_status(root, ec))) return;
  std::set<std::string> needed;
  for (const DirEntry& e : list_dir_sorted(root)) {
    if (!e.is_file || !e.name.starts_with("backup-") || !e.name.ends_with(".json")) continue;
    std::optional<Journal> j = read_journal(e.path, holders);
    if (!j) {
      log("[mods] recovery: an unreadable update journal was dropped; its backup counts as one without a journal: " +
          debug_quoted(path_text(e.name)));
      continue;
    }
    carry_out(mods, *j, e.path, log);
    // A journal still present means carry_out stopped short; it and its backup are kept out of the
    // cleanup pass.
    if (entry_exists(e.path)) {
      needed.insert(e.name);
      needed.insert(j->backup);
    }
  }
  for (const DirEntry& e : list_dir_sorted(root)) {
    if (needed.count(e.name)) continue;
    // Any other backup folder has no usable journal; everything else, including dropped journal
    // files, is deleted.
    if (e.is_dir && e.name.starts_with("backup-"))
      recover_unjournaled_backup(mods, e.path, log);
    else
      remove_quietly(e.path);
  }
  fs::remove(root, ec);  // only when empty
}

}  // namespace aslt
