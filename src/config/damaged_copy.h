#pragma once
// Keeping a file that could not be read before anything writes over it: a copy beside it, named
// <name>.damaged-<stamp>, made once per content and never over an existing file.
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace aslt {

struct DamagedKeep {
  bool kept = false;                          // the content is kept (now or by an earlier call): it may be replaced
  std::optional<std::filesystem::path> made;  // the copy this call made
};

// "<name>.damaged-YYYYMMDD-HHMMSS" in local time.
std::string damaged_copy_name(std::string_view name, std::time_t when);

// Keeps `file` (links followed) beside it. `bytes` is its content when it could be read; then the copy holds those
// bytes (mode 0600: the file may hold a secret). A file that could not be read (too large, no access) is kept under
// a second name of its own (a hard link), so it survives its replacement by rename. A copy of the same content (or
// a second name of the same file) already beside it counts as kept, and nothing is made; a taken name gets a
// further "-2", "-3", ... . Not kept when no copy could be made.
DamagedKeep keep_damaged_file(const std::filesystem::path& file, const std::optional<std::string>& bytes,
                              std::time_t when);

}  // namespace aslt
