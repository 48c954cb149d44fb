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

// Reads the file whole (nothing when it is larger than max_bytes), drops one leading byte-order mark and parses it
// as above; nothing on any failure.
std::optional<json> read_json_file(const std::filesystem::path& path, uint64_t max_bytes);
// The same for a name inside the folder open at dir_fd.
std::optional<json> read_json_file_at(int dir_fd, const char* name, uint64_t max_bytes);

}  // namespace aslt
