#pragma once
// The mods folder's backup: every folder and file below <game>/mods in one ZIP archive whose entry names keep "\"
// between their components and whose files keep their permission bits, and its restore, which puts every entry back
// at its own path.
#include <filesystem>
#include <optional>
#include <string>

#include "util/result.h"
#include "util/zip_writer.h"

namespace aslt {

namespace fs = std::filesystem;

// The current Unix time in whole milliseconds, in decimal ("0" before 1970).
std::string unix_millis_string();

// "aslt_mods_backup_<milliseconds>.zip".
std::string mods_backup_default_name();

// Adds the tree below `folder` with names relative to `root` and "\" between their components. A folder below the
// root that cannot be listed fails with "读取目录失败 <folder>: <error>"; a missing root adds nothing.
Status zip_add_folder_tree(ZipFileWriter& zip, const fs::path& root, const fs::path& folder);

// Writes the backup of the mods folder to target; a failure leaves whatever was at target as it was. While the
// archive is written beside the target, the list of unfinished files (when given) names it.
Status write_mods_backup(const fs::path& mods, const fs::path& target,
                         const std::optional<fs::path>& unfinished_list = std::nullopt);

}  // namespace aslt
