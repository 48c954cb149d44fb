#include "saves/slot_archive.h"

#include <sys/stat.h>

#include <unistd.h>

#include <cerrno>

#include "saves/backups.h"
#include "saves/import_plan.h"
#include "saves/slot_import.h"
#include "saves/time_text.h"
#include "util/files.h"

namespace aslt {

Status zip_add_dir(ZipFileWriter& zip, const fs::path& base, const fs::path& folder) {
  ZipTreeOptions options;
  options.skip = is_import_temp_name;  // an import's files that are not in place yet, or were set aside
  return zip_add_tree(zip, base, folder, options);
}

std::string export_meta_json(std::string_view stamp, const SaveExportOpts& opts) {
  ojson meta = ojson::object();
  meta["exportTime"] = std::string(stamp);
  meta["modded"] = opts.modded;
  meta["slot"] = opts.slot;
  return dump_compact(meta);
}

Status write_export_archive(const fs::path& target, const fs::path& slot, const SaveExportOpts& opts) {
  Result<std::unique_ptr<ZipFileWriter>> zip = ZipFileWriter::create(target);
  if (!zip) return zip;
  // The stamp inside is read while the archive is written, apart from the one in the proposed file name.
  if (auto st = (*zip)->add_bytes(std::string(kExportMetaName), export_meta_json(timestamp_string(), opts)); !st)
    return st;
  if (auto st = zip_add_dir(**zip, slot.parent_path(), slot); !st) return st;
  return (*zip)->commit();
}

void remove_partial_backups(const fs::path& backups_dir) {
  for (const DirEntry& e : list_dir_sorted(backups_dir))
    if (is_partial_backup_name(e.name) && !e.is_dir) (void)::unlink(e.path.c_str());
}

bool is_partial_backup_name(std::string_view name) {
  return name.starts_with(".auto_backup_") && name.find(".zip.tmp-") != std::string_view::npos;
}

Result<fs::path> write_slot_backup(const fs::path& backups_dir, const fs::path& slot, std::string_view label,
                                   std::string_view stamp) {
  remove_partial_backups(backups_dir);
  for (int attempt = 1;; ++attempt) {
    fs::path target = backups_dir / backup_file_name(label, stamp, attempt);
    struct stat st;
    if (::lstat(target.c_str(), &st) == 0) continue;  // taken: an earlier backup of the same second
    Result<std::unique_ptr<ZipFileWriter>> zip = ZipFileWriter::create(target);
    if (!zip) return zip;
    if (auto added = zip_add_dir(**zip, slot.parent_path(), slot); !added) return added;
    // Never over another file: a name taken meanwhile is tried again with the next number.
    Status committed = (*zip)->commit(false);
    if (committed) return target;
    if (::lstat(target.c_str(), &st) != 0) return committed;
  }
}

}  // namespace aslt
