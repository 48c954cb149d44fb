#include "mods/json_file.h"

#include "util/files.h"

namespace aslt {
namespace {

// True when arrays and objects nest deeper than the limit. Brackets inside strings do not count.
bool nests_deeper_than(std::string_view text, int limit) {
  int depth = 0;
  bool in_string = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (in_string) {
      if (c == '\\') ++i;
      else if (c == '"') in_string = false;
      continue;
    }
    if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return true;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return false;
}

}  // namespace

std::optional<json> parse_json_bounded(std::string_view text) {
  // The parser would skip a byte-order mark on its own; callers that want one dropped do it themselves.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") return std::nullopt;
  if (nests_deeper_than(text, static_cast<int>(kMaxJsonDepth))) return std::nullopt;
  return parse_json(text);
}

std::optional<json> read_json_file(const std::filesystem::path& path) {
  std::optional<std::string> bytes = read_file(path);
  if (!bytes) return std::nullopt;
  return parse_json_bounded(strip_bom(*bytes));
}

}  // namespace aslt
