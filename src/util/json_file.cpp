#include "util/json_file.h"

#include "util/files.h"

namespace aslt {

std::optional<json> parse_json_bounded(std::string_view text) {
  // The parser would skip a byte-order mark on its own; callers that want one dropped do it themselves.
  if (text.starts_with("\xEF\xBB\xBF")) return std::nullopt;
  Result<JsonDocument> doc = parse_json_document(text);
  if (!doc) return std::nullopt;
  return std::move(doc->value);
}

std::optional<json> read_json_file(const std::filesystem::path& path, size_t max_bytes) {
  std::optional<std::string> bytes = read_file(path, max_bytes);
  if (!bytes) return std::nullopt;
  return parse_json_bounded(strip_bom(*bytes));
}

}  // namespace aslt
