/*
 * Writes the mods backup as a ZIP: a default name stamped with the current Unix milliseconds, and
 * a tree walk that stores "\"-separated names with their permission bits and leaves out temporary
 * names. write_mods_backup creates a ZipFileWriter and names its temporary file in the
 * unfinished-files list while it writes. It commits only after the whole tree has been added.
 */
#include "mods/backup.h"

#include <algorithm>
#include <chrono>

#include "mods/unfinished_files.h"
#include "util/files.h"
#include "util/temp_dir.h"
#include "util/test_stops.h"
#include "util/text.h"

namespace aslt {

std::string unix_millis_string() {
  auto since = std::chrono::system_clock::now().time_since_epoch();
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
  // A clock set before 1970 gives a negative count, which is clamped to zero.
  return std::to_string(std::max<int64_t>(0, ms));
}

std::string mods_backup_default_name() { return "aslt_mods_backup_" + unix_millis_string() + ".zip"; }

Status zip_add_folder_tree(ZipFileWriter& zip, const fs::path& root, const fs::path& folder) {
  ZipTreeOptions options;
  options.separator = '\\';
  options.keep_permissions = true;  // a restore brings each file's mode back
  options.on_unlistable = [](const fs::path& dir, const std::string& error) -> Status {
    return make_error(fill("读取目录失败 {}: {}", {path_text(dir), error}));
  };
  // Update backups, installations and restores under way are no part of the mods.
  options.skip = is_temporary_name;
  return zip_add_tree(zip, root, folder, options);
}

Status write_mods_backup(const fs::path& mods, const fs::path& target, const std::optional<fs::path>& unfinished_list) {
  Result<std::unique_ptr<ZipFileWriter>> zip = ZipFileWriter::create(target);
  if (!zip) return zip;
  // The note stays in place across both the tree walk and the commit, for as long as noted is in
  // scope.
  UnfinishedFile noted(unfinished_list, (*zip)->temp_path());
  if (auto st = zip_add_folder_tree(**zip, mods, mods); !st) return st;
  test_stop_point("mods-backup-written");
  return (*zip)->commit();
}

}  // namespace aslt
