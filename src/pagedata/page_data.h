#pragma once
// The page's own collections kept in the program's data folder: profiles of enabled mods and saved translations.
// The back end does not look inside them; it reads a file whole into a JSON value and writes a value whole.
#include <cstdint>
#include <filesystem>

#include "util/json.h"
#include "util/result.h"

namespace aslt {

// <data folder>/profiles.json and <data folder>/translations.json; the folder is created when missing.
std::filesystem::path profiles_path();
std::filesystem::path translations_path();

// Files larger than this are not read, and a save that would make one is refused.
inline constexpr uint64_t kPageDataSizeLimit = uint64_t{64} << 20;

// The JSON value held by the file; {} when it is missing, unreadable, larger than kPageDataSizeLimit, not UTF-8 or
// not JSON. A leading byte-order mark is dropped first.
ojson load_page_data(const std::filesystem::path& path);

// Writes the value pretty-printed (two-space indent, keys in byte order, no final newline), atomically. A value
// that the load would refuse (nested deeper than kMaxJsonDepth, or too large) is not written, nor is a file that
// exists but may not be written; either is reported and the file left as it is.
Status save_page_data(const std::filesystem::path& path, const json& value);

}  // namespace aslt
