#pragma once
// Tolerant reading of JSON files written by the game or by other tools (mod manifests and alike).
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "util/json.h"

namespace aslt {

// Parses text exactly as given (no byte-order mark is dropped); nothing when it is not valid UTF-8 JSON or is
// nested deeper than kMaxJsonDepth.
std::optional<json> parse_json_bounded(std::string_view text);

// Reads the file whole, drops one leading byte-order mark and parses it as above; nothing on any failure, a file of
// more than max_bytes included.
std::optional<json> read_json_file(const std::filesystem::path& path, size_t max_bytes = SIZE_MAX);

}  // namespace aslt
