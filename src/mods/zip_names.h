#pragma once
// The names of a ZIP archive's entries as the program reads them everywhere: UTF-8 when marked or valid, else code
// page 437, "\" as "/"; a name marked UTF-8 that is not is taken from the archive's own headers.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

#include "mods/archive_io.h"
#include "mods/zip_directory.h"
#include "util/result.h"

namespace aslt {

// Reads the names of one pass over the archive, entry by entry in the reader's order.
class ZipEntryNames {
 public:
  explicit ZipEntryNames(fs::path archive) : archive_(std::move(archive)) {}

  // The name of the entry the reader just read the header of. An undecodable name that the headers do not give
  // for certain fails with the reader's text.
  Result<std::string> next(ArchiveReader& reader, struct archive_entry* entry);

  // After the pass over `count` entries: names taken from the headers were matched to the entries by their order,
  // which holds only when both count the same entries.
  Status finish(size_t count);

 private:
  fs::path archive_;
  size_t index_ = 0;
  std::optional<ZipFile> zip_file_;
  std::optional<std::string> undecodable_;  // the reader's text for the first such name
};

}  // namespace aslt
