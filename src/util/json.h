#pragma once
// JSON helpers: records keep their keys in definition order (ordered_json), free JSON keeps them sorted (json).
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/result.h"

namespace aslt {

using json = nlohmann::json;
using ojson = nlohmann::ordered_json;

// Parses without throwing; nothing on malformed input.
std::optional<json> parse_json(std::string_view text);
std::optional<ojson> parse_ojson(std::string_view text);

// Two-space indent, UTF-8 as is, invalid UTF-8 replaced instead of throwing.
std::string dump_pretty(const json& value);
std::string dump_pretty(const ojson& value);
// Compact form, invalid UTF-8 replaced.
std::string dump_compact(const json& value);
std::string dump_compact(const ojson& value);

// Drops one leading UTF-8 byte-order mark.
std::string_view strip_bom(std::string_view text);

}  // namespace aslt

namespace aslt {

// One JSON value parsed without throwing, with every object key that occurs more than once in its object (as the
// JSON Pointer of that member, e.g. "/cache/name" or "/3/name"); the value keeps the last occurrence.
struct JsonDocument {
  json value;
  std::vector<std::string> duplicate_keys;
};

inline constexpr size_t kMaxJsonDepth = 128;

// The text is parsed as given: a leading byte-order mark fails. Only white space may follow the value; nesting
// deeper than kMaxJsonDepth fails. The error is the parser's message.
Result<JsonDocument> parse_json_document(std::string_view text);

// Whether the value holds at most max_depth levels of arrays and objects inside one another; a value that passes
// with kMaxJsonDepth parses back once written. Counted without recursion, so any depth is safe to ask about.
bool json_depth_within(const json& value, size_t max_depth);

}  // namespace aslt
