/*
 * Builds the names of automatic slot backups, orders them for listing and deletes one. Ordering
 * splits each name into a base and a trailing attempt number, so "-2" and "-10" compare as numbers
 * rather than as bytes. Deletion first checks that the path's real parent folder is the backups
 * folder, then removes the entry relative to an open handle of that folder.
 */
#include "saves/backups.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "util/files.h"
#include "util/safe_write.h"
#include "util/text.h"

namespace aslt {

std::string slot_label(std::string_view slot, bool modded) {
  return modded ? fill("{}_modded", {slot}) : std::string(slot);
}

// With label "profile2", stamp S and attempt 3 this gives "auto_backup_profile2_S-3.zip"; an
// attempt of 1 or less adds no suffix.
std::string backup_file_name(std::string_view label, std::string_view stamp, int attempt) {
  std::string name = fill("auto_backup_{}_{}", {label, stamp});
  if (attempt > 1) name += "-" + std::to_string(attempt);
  return name + ".zip";
}

namespace {

// A name split into the name it would have without its number and that number (1 for none). The number is a "-N"
// right after a time stamp ("YYYY-MM-DDTHH-MM-SS") before ".zip".
struct NumberedName {
  std::string base;
  uint64_t number = 1;
};

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Only the last 19 characters are checked: each 'd' of the shape needs a digit, every other
// character must match exactly.
bool ends_with_stamp(std::string_view s) {
  constexpr std::string_view kShape = "dddd-dd-ddTdd-dd-dd";
  if (s.size() < kShape.size()) return false;
  std::string_view tail = s.substr(s.size() - kShape.size());
  for (size_t i = 0; i < kShape.size(); ++i)
    if (kShape[i] == 'd' ? !is_digit(tail[i]) : tail[i] != kShape[i]) return false;
  return true;
}

NumberedName numbered(std::string_view name) {
  constexpr std::string_view kZip = ".zip";
  if (name.ends_with(kZip)) {
    std::string_view stem = name.substr(0, name.size() - kZip.size());
    size_t dash = stem.rfind('-');
    // The suffix must be 1 to 9 digits right after a stamp, so stoull cannot overflow;
    // "x_<stamp>-10.zip" gives base "x_<stamp>.zip" and number 10, the same base as the unnumbered
    // name, which keeps 1.
    if (dash != std::string_view::npos && dash + 1 < stem.size() && stem.size() - dash - 1 <= 9 &&
        std::all_of(stem.begin() + static_cast<std::ptrdiff_t>(dash) + 1, stem.end(), is_digit) &&
        ends_with_stamp(stem.substr(0, dash)))
      return {std::string(stem.substr(0, dash)) + std::string(kZip), std::stoull(std::string(stem.substr(dash + 1)))};
  }
  return {std::string(name), 1};
}

}  // namespace

bool backup_listed_before(std::string_view a, std::string_view b) {
  NumberedName x = numbered(a), y = numbered(b);
  // Bases sort descending; within one base higher numbers come first, so "-10" precedes "-2",
  // which precedes the unnumbered name.
  if (x.base != y.base) return x.base > y.base;
  return x.number > y.number;
}

SimpleResult delete_backup(const std::string& backup_path, const fs::path& backups_dir) {
  const SimpleResult refused = SimpleResult::refused(std::string(kBackupOutsideText));
  fs::path path(backup_path);
  if (has_nul(path)) return refused;
  std::string name = path.filename().string();
  if (!is_safe_component(name)) return refused;
  std::error_code ec;
  // canonical resolves links in the parent folder, so a path reaching the backups folder through a
  // link still matches, while the final component itself is never followed.
  fs::path parent = fs::canonical(path.parent_path(), ec);
  if (ec) return refused;
  fs::path backups = fs::canonical(backups_dir, ec);
  if (ec || parent != backups) return refused;

  UniqueFd dir;
  if (auto err = open_dir(backups, dir)) return SimpleResult::refused(err.message());
  struct stat st;
  // Other fstatat failures fall through to unlinkat, whose error is then reported.
  if (::fstatat(dir.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT)
    return SimpleResult::done();
  // unlinkat without AT_REMOVEDIR removes a file or a link, and refuses a folder.
  if (::unlinkat(dir.get(), name.c_str(), 0) != 0) {
    // The entry vanished between the two calls, which still counts as deleted.
    if (errno == ENOENT) return SimpleResult::done();
    return SimpleResult::refused(last_errno().message());
  }
  return SimpleResult::done();
}

}  // namespace aslt
