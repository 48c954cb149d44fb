#include "saves/backups.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "util/files.h"
#include "util/safe_write.h"
#include "util/text.h"

namespace aslt {

std::string slot_label(std::string_view slot, bool modded) {
  return modded ? fill("{}_modded", {slot}) : std::string(slot);
}

std::string backup_file_name(std::string_view label, std::string_view stamp, int attempt) {
  std::string name = fill("auto_backup_{}_{}", {label, stamp});
  if (attempt > 1) name += "-" + std::to_string(attempt);
  return name + ".zip";
}

SimpleResult delete_backup(const std::string& backup_path, const fs::path& backups_dir) {
  const SimpleResult refused = SimpleResult::refused(std::string(kBackupOutsideText));
  fs::path path(backup_path);
  if (has_nul(path)) return refused;
  std::string name = path.filename().string();
  if (!is_safe_component(name)) return refused;
  std::error_code ec;
  fs::path parent = fs::canonical(path.parent_path(), ec);
  if (ec) return refused;
  fs::path backups = fs::canonical(backups_dir, ec);
  if (ec || parent != backups) return refused;

  UniqueFd dir;
  if (auto err = open_dir(backups, dir)) return SimpleResult::refused(err.message());
  struct stat st;
  if (::fstatat(dir.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT)
    return SimpleResult::done();
  // unlinkat without AT_REMOVEDIR removes a file or a link, and refuses a folder.
  if (::unlinkat(dir.get(), name.c_str(), 0) != 0) {
    if (errno == ENOENT) return SimpleResult::done();
    return SimpleResult::refused(last_errno().message());
  }
  return SimpleResult::done();
}

}  // namespace aslt
