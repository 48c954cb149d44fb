#pragma once
// The page's own collections kept in the program's data folder: profiles of enabled mods and saved translations.
// The back end does not look inside them; it reads a file whole into a JSON value and writes a value whole.
#include <filesystem>

#include "util/json.h"
#include "util/result.h"

namespace aslt {

// <data folder>/profiles.json and <data folder>/translations.json; the folder is created when missing.
std::filesystem::path profiles_path();
std::filesystem::path translations_path();

// The JSON value held by the file; {} when it is missing, unreadable, not UTF-8 or not JSON. A leading byte-order
// mark is dropped first.
ojson load_page_data(const std::filesystem::path& path);

// Writes the value pretty-printed (two-space indent, keys in byte order, no final newline), atomically. A file that
// exists but may not be written is left as it is and reported.
Status save_page_data(const std::filesystem::path& path, const json& value);

}  // namespace aslt
