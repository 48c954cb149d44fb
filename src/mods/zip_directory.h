#pragma once
// The end records and the central directory of a ZIP file, read by us where the archive reader tells too little:
// whether an archive declares no entries at all, which names are marked UTF-8, and the stored bytes of entry names
// that the reader cannot decode (a name marked UTF-8 that is not).
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/safe_write.h"

namespace aslt {

namespace fs = std::filesystem;

// A ZIP file opened for these reads.
class ZipFile {
 public:
  // Nothing when the file cannot be opened.
  static std::optional<ZipFile> open(const fs::path& path);

  // True when the file ends in an end record that counts no entries (the archive reader does not recognise such
  // an archive at all).
  bool declares_no_entries() const;

  // The stored name of the n-th entry in the order of the local headers, the order in which the archive reader
  // returns the entries, when that entry's local header marks its name UTF-8 although it is not, and the central
  // directory gives it `size` bytes of data (-1: not known). Nothing when the archive does not show exactly that:
  // the name is then not known for certain.
  std::optional<std::string> undecodable_name(size_t n, int64_t size);

  // How many entries the local headers hold; nothing when the central directory cannot be read.
  std::optional<size_t> entry_count();

  // The name that the central directory stores for the n-th entry in local header order, and whether the entry is
  // marked UTF-8. Nothing when the directory cannot be read or holds no such entry.
  struct StoredName {
    std::string_view bytes;
    bool marked_utf8 = false;
  };
  std::optional<StoredName> stored_name(size_t n);

 private:
  struct Entry {
    uint64_t local_header = 0;  // offset, corrected for data in front of the archive
    uint64_t size = 0;          // uncompressed
    std::string name;           // as the central directory stores it
    bool marked_utf8 = false;
  };
  struct End {
    uint64_t entries = 0;
    uint64_t directory_size = 0;
    uint64_t directory_offset = 0;  // as stored
    uint64_t record = 0;            // where the end record (or the ZIP64 one) lies
  };

  bool read_at(uint64_t offset, size_t size, std::string& out) const;
  std::optional<End> read_end() const;
  bool load_directory();

  UniqueFd fd_;
  uint64_t file_size_ = 0;
  bool loaded_ = false;
  std::optional<std::vector<Entry>> entries_;  // in local header order, one per offset
};

}  // namespace aslt
