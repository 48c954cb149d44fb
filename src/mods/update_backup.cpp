/*
 * Moves a mod's old version aside into a fresh backup folder and back again. make_backup_folder
 * gives the folder that back_up_mod fills, recording in ModBackup what it moved. restore_mod puts
 * back only what the backup holds, and delete_backup removes the folder once it is not needed.
 * Every move goes through the caller's MoveFn.
 */
#include "mods/update_backup.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "util/files.h"
#include "util/test_stops.h"
#include "util/text.h"

namespace aslt {
namespace {

// A name of the scan's file list: a relative path of safe components.
bool is_safe_relative(const std::string& name) {
  fs::path p(name);
  if (name.empty() || p.is_absolute() || has_nul(p)) return false;
  for (const fs::path& part : p)
    if (!is_safe_component(path_text(part))) return false;
  return true;
}

bool exists_no_follow(const fs::path& p) {
  std::error_code ec;
  // symlink_status looks at the entry itself, so a dangling link counts as present, while a lookup
  // error counts as absent.
  return fs::exists(fs::symlink_status(p, ec));
}

// When both sidecars exist only the ".nexus.meta" one is returned; an empty path means none.
fs::path single_file_sidecar(const ModInfo& mod) {
  fs::path dir(mod.path);
  fs::path meta = dir / (mod.folder_name + ".nexus.meta");
  if (exists_no_follow(meta)) return meta;
  fs::path legacy = dir / (mod.folder_name + ".nexus.json");
  if (exists_no_follow(legacy)) return legacy;
  return {};
}

}  // namespace

Result<fs::path> make_backup_folder(const fs::path& mods, int64_t unix_ms) {
  auto failed = [](const std::string& why) { return make_error(fill("创建备份目录失败: {}", {why})); };
  fs::path root = mods / kUpdateBackupFolder;
  // An existing .asltmm-backup passes mkdir, but lstat then refuses it unless it is a real folder,
  // so a link in its place is never used.
  if (mkdir(root.c_str(), 0755) != 0 && errno != EEXIST) return failed(std::strerror(errno));
  struct stat st {};
  if (lstat(root.c_str(), &st) != 0) return failed(std::strerror(errno));
  if (!S_ISDIR(st.st_mode)) return failed(path_text(root) + " is not a folder");
  const std::string base = "backup-" + std::to_string(unix_ms);
  // With unix_ms 1700 the names tried are backup-1700, backup-1700-2, up to backup-1700-999; only
  // EEXIST moves on to the next.
  for (int n = 1; n < 1000; ++n) {
    fs::path folder = root / (n == 1 ? base : base + "-" + std::to_string(n));
    if (mkdir(folder.c_str(), 0755) == 0) return folder;
    if (errno != EEXIST) return failed(std::strerror(errno));
  }
  return failed("no free backup folder name");
}

Status back_up_mod(const ModInfo& mod, ModBackup& backup, const MoveFn& move) {
  if (mod.is_folder) {
    if (!exists_no_follow(mod.path)) return make_error(fill("找不到原 mod 目录: {}", {mod.path}));
    // The folder moves in one call and nothing is recorded; restore_mod finds it by its name in
    // the backup.
    Status moved = move(mod.path, backup.folder / mod.folder_name);
    if (!moved) return make_error(fill("备份原 mod 目录失败: {}", {moved.error()}));
    return {};
  }
  for (const std::string& name : mod.files) {
    // Unsafe names and files already gone are skipped instead of failing the backup.
    if (!is_safe_relative(name)) continue;
    fs::path from = fs::path(mod.path) / name;
    if (!exists_no_follow(from)) continue;
    fs::path to = backup.folder / name;
    std::error_code ec;
    fs::create_directories(to.parent_path(), ec);
    Status moved = move(from, to);
    if (!moved) return make_error(fill("备份文件失败 ({}): {}", {name, moved.error()}));
    // Each name is recorded right after its move, so a later failure leaves the exact list that
    // restore_mod must bring back.
    backup.moved_files.push_back(name);
    if (backup.moved_files.size() == 1) test_stop_point("update-old-partial");
  }
  fs::path sidecar = single_file_sidecar(mod);
  if (!sidecar.empty()) {
    std::string name = path_text(sidecar.filename());
    Status moved = move(sidecar, backup.folder / name);
    if (!moved) return make_error(fill("备份 sidecar 失败: {}", {moved.error()}));
    backup.sidecar_name = name;
  }
  return {};
}

bool restore_mod(const ModInfo& mod, const ModBackup& backup, const MoveFn& move) {
  bool all = true;
  std::error_code ec;
  if (mod.is_folder) {
    fs::path saved = backup.folder / mod.folder_name;
    if (!exists_no_follow(saved)) return true;  // the folder was never moved: it is still in its place
    // Whatever is at the old place goes (the rest of a move across file systems that was cut), so the old folder
    // comes back as it was.
    fs::remove_all(mod.path, ec);
    if (ec) all = false;
    return move(saved, mod.path).ok() && all;
  }
  auto put_back = [&](const std::string& name) {
    fs::path from = backup.folder / name;
    if (!exists_no_follow(from)) return;
    fs::path to = fs::path(mod.path) / name;
    fs::create_directories(to.parent_path(), ec);
    // A file already at the destination is removed first, so the backup's version takes its place.
    fs::remove(to, ec);
    if (!move(from, to)) all = false;
  };
  for (const std::string& name : backup.moved_files) put_back(name);
  if (backup.sidecar_name) put_back(*backup.sidecar_name);
  return all;
}

void delete_backup(const fs::path& backup_folder) {
  std::error_code ec;
  fs::remove_all(backup_folder, ec);
  // remove fails on a non-empty folder and the error is ignored, so .asltmm-backup stays while
  // other backups or journals are in it.
  fs::remove(backup_folder.parent_path(), ec);  // only when empty
}

}  // namespace aslt
