#pragma once
// Reading a ZIP file's own headers byte by byte, for tests that check what a writer put there: each entry's
// central-directory record with the fields of its local header.
#include <cstdint>
#include <string>
#include <vector>

namespace aslt::testing {

struct ZipHeader {
  std::string name;
  uint16_t version_needed = 0, flags = 0, method = 0, time = 0, date = 0;
  uint32_t unix_mode = 0;  // the upper half of the external attributes
  uint64_t size = 0;
  std::vector<uint16_t> extra_ids;  // ids of the central record's extra fields
  uint16_t local_version_needed = 0, local_time = 0, local_date = 0;
  std::vector<uint16_t> local_extra_ids;
};

// The entries of the archive in central-directory order; empty when the bytes hold no end record.
std::vector<ZipHeader> read_zip_headers(const std::string& bytes);

// Each entry's name and content as libarchive reads them back.
std::vector<std::pair<std::string, std::string>> read_zip_entries(const std::string& path);

}  // namespace aslt::testing
