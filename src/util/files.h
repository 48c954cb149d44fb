#pragma once
// File helpers shared by every area: whole-file reads, atomic rewrites, safe names, sorted listings.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/result.h"

namespace aslt {

namespace fs = std::filesystem;

// The whole file, or nothing when it cannot be read, is no regular file (a folder, a FIFO, a device) or holds more
// than max_bytes.
std::optional<std::string> read_file(const fs::path& path, size_t max_bytes = SIZE_MAX);

// Writes to a temporary file in the same folder, flushes it and renames it into place, so a reader never sees a
// half-written file. The temporary name starts with "." so that folder scans skip it.
Status write_file_atomic(const fs::path& path, std::string_view bytes);

// One path component that is safe to join to a base folder: not empty, not "." or "..", no "/", "\" or NUL, no
// drive prefix such as "C:".
bool is_safe_component(std::string_view name);

// True when path (made absolute and normalised lexically) lies inside base or is base itself.
bool is_within(const fs::path& base, const fs::path& path);

struct DirEntry {
  std::string name;  // file name as bytes
  fs::path path;
  bool is_dir = false;      // a real folder (symbolic links are never folders here)
  bool is_file = false;     // a regular file, not through a link
  bool is_symlink = false;
};

// Entries of a folder sorted by name (byte order); links are reported, never followed. Empty when unreadable.
std::vector<DirEntry> list_dir_sorted(const fs::path& dir);
// The same listing, failing with the system's error when the folder or one of its entries cannot be read.
Result<std::vector<DirEntry>> try_list_dir_sorted(const fs::path& dir);

// A path as text: lossy UTF-8, invalid bytes become U+FFFD.
std::string path_text(const fs::path& path);

// Replaces every invalid UTF-8 sequence by U+FFFD.
std::string lossy_utf8(std::string_view bytes);

// A path holding a NUL byte names nothing: the system would see only the part before the NUL.
bool has_nul(const fs::path& path);

// True when something (a file or a folder, through links) exists at the path; false on any error and for a path
// holding a NUL byte.
bool path_exists(const fs::path& path);

}  // namespace aslt
