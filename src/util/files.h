#pragma once
// File helpers shared by every area: bounded whole-file reads, atomic rewrites, safe names, sorted listings.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/result.h"

namespace aslt {

namespace fs = std::filesystem;

// The largest file of any kind that is read whole; each kind of file has its own, often smaller, bound.
inline constexpr uint64_t kReadFileLimit = uint64_t{64} << 20;

// The whole file, or nothing when it cannot be read, is no regular file (a folder, a FIFO, a device) or is larger
// than max_bytes. A larger file is never read: its size is looked at first.
std::optional<std::string> read_file(const fs::path& path, uint64_t max_bytes = kReadFileLimit);
// The same for a name inside the folder open at dir_fd (links followed).
std::optional<std::string> read_file_at(int dir_fd, const char* name, uint64_t max_bytes);

// Whether a rewritten file holds a secret (an API key): then group and others keep no right to it.
enum class Secrecy { Plain, Secret };

// Writes to a temporary file, flushes it and renames it into place, so a reader never sees a half-written file.
// A link at the path keeps pointing where it did: the file it resolves to is the one replaced, and the temporary
// file lies beside that one. The replaced file's permission bits are kept (a new file gets 0644 under the umask);
// a Secret file gets at most 0600. The temporary name starts with "." so that folder scans skip it.
Status write_file_atomic(const fs::path& path, std::string_view bytes, Secrecy secrecy = Secrecy::Plain);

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

// What a folder listing tells of an entry without a further look at it; Unknown where the file system does not say.
enum class EntryType { Dir, File, Symlink, Other, Unknown };

struct NamedEntry {
  std::string name;  // file name as bytes
  EntryType type = EntryType::Unknown;
};

// The entries of the folder just opened at dir_fd ("." and ".." left out), sorted by name (byte order) when `sorted`;
// names are then opened relative to the folder, so that no path is walked twice. Nothing when the folder cannot
// be read to its end.
std::optional<std::vector<NamedEntry>> list_open_dir(int dir_fd, bool sorted = true);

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
