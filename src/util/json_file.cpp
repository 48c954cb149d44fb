/*
 * Reads bounded JSON from files: read_json_file goes through AT_FDCWD to read_json_file_at, which
 * reads the bytes, drops one byte-order mark and parses.
 */
#include "util/json_file.h"

#include <fcntl.h>

#include "util/files.h"

namespace aslt {

std::optional<json> parse_json_bounded(std::string_view text) {
  Result<JsonDocument> doc = parse_json_document(text);
  if (!doc) return std::nullopt;
  // The duplicate key list is dropped; the value keeps each key's last occurrence.
  return std::move(doc->value);
}

std::optional<json> read_json_file_at(int dir_fd, const char* name, uint64_t max_bytes) {
  std::optional<std::string> bytes = read_file_at(dir_fd, name, max_bytes);
  if (!bytes) return std::nullopt;
  return parse_json_bounded(strip_bom(*bytes));
}

std::optional<json> read_json_file(const std::filesystem::path& path, uint64_t max_bytes) {
  return read_json_file_at(AT_FDCWD, path.c_str(), max_bytes);
}

}  // namespace aslt
