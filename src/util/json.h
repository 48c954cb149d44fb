#pragma once
// JSON helpers: records keep their keys in definition order (ordered_json), free JSON keeps them sorted (json).
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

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
