#include "config/damaged_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "util/files.h"
#include "util/safe_write.h"

namespace aslt {

namespace {

// More copies of one file than this within one second are not made.
constexpr int kMaxNamesPerStamp = 100;

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// A copy of this content, or a second name of this file, among the earlier copies beside it.
bool already_kept(const fs::path& file, const std::string& prefix, const std::optional<std::string>& bytes) {
  struct stat target;
  const bool have_target = ::stat(file.c_str(), &target) == 0;
  for (const DirEntry& e : list_dir_sorted(file.parent_path().empty() ? fs::path(".") : file.parent_path())) {
    if (!e.is_file || !e.name.starts_with(prefix)) continue;
    struct stat st;
    if (::lstat(e.path.c_str(), &st) != 0) continue;
    if (have_target && same_file(st, target)) return true;
    if (bytes && static_cast<uint64_t>(st.st_size) == bytes->size() && read_file(e.path, bytes->size()) == *bytes)
      return true;
  }
  return false;
}

// 0, or the error that stopped it (EEXIST: the name is taken).
int write_new_file(const fs::path& path, const std::string& bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return errno;
  int err = write_all_at(fd, bytes.data(), bytes.size(), 0).value();
  if (err == 0 && ::fsync(fd) != 0) err = errno;
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err != 0) ::unlink(path.c_str());  // a partial copy is no copy
  return err;
}

int link_new_name(const fs::path& file, const fs::path& path) {
  return ::linkat(AT_FDCWD, file.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
}

}  // namespace

std::string damaged_copy_name(std::string_view name, std::time_t when) {
  std::tm local{};
  ::localtime_r(&when, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  return std::string(name) + ".damaged-" + stamp;
}

DamagedKeep keep_damaged_file(const fs::path& file, const std::optional<std::string>& bytes, std::time_t when) {
  const std::string prefix = file.filename().string() + ".damaged-";
  if (already_kept(file, prefix, bytes)) return DamagedKeep{true, std::nullopt};
  const std::string base = damaged_copy_name(file.filename().string(), when);
  for (int n = 1; n <= kMaxNamesPerStamp; ++n) {
    fs::path copy = file.parent_path() / (n == 1 ? base : base + "-" + std::to_string(n));
    int err = bytes ? write_new_file(copy, *bytes) : link_new_name(file, copy);
    if (err == 0) return DamagedKeep{true, copy};
    if (err != EEXIST) break;  // never over a file that is there; any other failure keeps nothing
  }
  return DamagedKeep{};
}

}  // namespace aslt
