#pragma once
// The names of a ZIP archive's entries as the program reads them everywhere. When every stored name is UTF-8 they
// are read as UTF-8; otherwise the archive was written by a tool that stores its system's code page, and the names
// that are not marked UTF-8 are read in the code page that all the names that are not UTF-8 together point to (a
// name that happens to be valid UTF-8 too stays UTF-8 unless the code page reads it as well). Only then does "\"
// become "/": in Shift_JIS and the Chinese code pages it is also the second byte of many characters. A name marked
// UTF-8 that is not is taken from the archive's own headers.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

#include "mods/archive_io.h"
#include "mods/zip_directory.h"
#include "util/code_page.h"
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

  // The code page of the names that are not UTF-8; nothing while none is known (before the first name, or when
  // every name is UTF-8).
  std::optional<CodePage> code_page() const { return page_; }

 private:
  // Reads the central directory once: which names are marked UTF-8, and the code page of the others.
  void read_directory();
  std::string text_of(const std::string& bytes, std::optional<bool> marked_utf8) const;

  fs::path archive_;
  size_t index_ = 0;
  bool read_ = false;
  std::optional<ZipFile> zip_file_;
  std::optional<CodePage> page_;
  std::optional<std::string> undecodable_;  // the reader's text for the first such name
};

}  // namespace aslt
