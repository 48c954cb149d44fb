#pragma once
// Writing a slot folder into a ZIP archive: the export (first "_meta.json", then the slot's tree) and the automatic
// backup taken before an import (the tree only). Names are relative to the slot's parent, so every one begins with
// the slot name; the slot folder itself gets no entry.
#include <filesystem>
#include <string>
#include <string_view>

#include "saves/records.h"
#include "util/result.h"
#include "util/zip_writer.h"

namespace aslt {

namespace fs = std::filesystem;

// Adds the folders and files below `folder` to the archive, named by their path relative to `base` with "/"
// between the components; links are never followed or added, nor an import's temporary files. An unlistable folder adds nothing; a file that
// cannot be read fails the whole operation with its error.
Status zip_add_dir(ZipFileWriter& zip, const fs::path& base, const fs::path& folder);

// The compact "_meta.json" of an export: exportTime, modded, slot.
std::string export_meta_json(std::string_view stamp, const SaveExportOpts& opts);

// The export archive at `target`, written beside it and renamed into place when complete (a failure leaves any file
// already there as it was).
Status write_export_archive(const fs::path& target, const fs::path& slot, const SaveExportOpts& opts);

// The name the archive writer gives a backup while it is written (".auto_backup_<...>.zip.tmp-<random>").
bool is_partial_backup_name(std::string_view name);
// Removes the partial backups a kill left in the folder (called with imports held off, so none is being written).
void remove_partial_backups(const fs::path& backups_dir);

// The automatic backup of a slot in `backups_dir`, under a name no other file has: the path written. Partial
// backups left by a kill are removed first.
Result<fs::path> write_slot_backup(const fs::path& backups_dir, const fs::path& slot, std::string_view label,
                                   std::string_view stamp);

}  // namespace aslt
