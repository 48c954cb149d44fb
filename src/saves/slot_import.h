#pragma once
// Unpacking a save archive into a slot folder, all or nothing.
//
// Every file is first written to a temporary name in its destination folder; only when the whole archive has been
// read without a fault are they renamed into place, in archive order. Nothing is written outside the slot: below
// the saves root every folder is opened without following links. A failure removes the temporary files and the
// folders made; when it comes after a file was renamed into place, the renamed files are removed as well and the
// slot's backup, taken just before, is unpacked over it again.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "util/result.h"

namespace aslt {

namespace fs = std::filesystem;

struct SaveArchiveInfo {
  std::string prefix;           // taken off every name (see import_plan.h)
  bool has_saves_file = false;  // some file lands in the slot's saves folder
};

// The first pass over an archive: the names only. A file that is no readable ZIP fails with the reader's text;
// a ZIP without entries gives an empty info.
Result<SaveArchiveInfo> read_save_archive_info(const fs::path& archive);

// Unpacks the archive into <root>/<slot_parts...>, the slot folder (it and its parents below root are made when
// missing). `restore_from`: the slot's backup, unpacked over it again when a failure comes after files were placed.
Status unpack_save_archive(const fs::path& archive, const SaveArchiveInfo& info, const fs::path& root,
                           const std::vector<std::string>& slot_parts, const std::optional<fs::path>& restore_from);

}  // namespace aslt
