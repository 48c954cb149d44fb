/*
 * Descriptor-based helpers for writing below a base folder. UniqueFd owns and closes descriptors.
 * open_subdir and SubdirCache walk a path one component at a time with openat and O_NOFOLLOW,
 * making folders that are missing, and create_file_at opens a regular file in the folder reached,
 * which write_all_at or copy_fd_content then fill. safe_entry_parts turns an archive entry name
 * into the component list these walks take. Errors come back as std::error_code built from errno;
 * an empty code means success.
 */
#include "util/safe_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "util/files.h"

namespace aslt {

// Moving onto itself does nothing; otherwise the old descriptor is closed before taking over the
// other's, which is left at -1.
UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.release();
  }
  return *this;
}

UniqueFd::~UniqueFd() {
  if (fd_ >= 0) ::close(fd_);
}

// Must be called right after the failing system call, before anything else can change errno.
std::error_code last_errno() { return std::error_code(errno, std::generic_category()); }

std::error_code open_dir(const std::filesystem::path& path, UniqueFd& out) {
  int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return last_errno();
  out = UniqueFd(fd);
  return {};
}

std::error_code open_subdir(int dir, const std::vector<std::string>& parts, bool create, UniqueFd& out) {
  // dir itself is reopened as the start, so current owns everything it holds and the caller's
  // descriptor is never closed; with empty parts this copy is the result.
  int fd = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return last_errno();
  UniqueFd current(fd);
  for (const auto& part : parts) {
    if (!is_safe_component(part)) return std::make_error_code(std::errc::invalid_argument);
    const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    int next = ::openat(current.get(), part.c_str(), flags);
    // Only a missing folder is made; EEXIST from mkdirat means someone else made it first, and the
    // openat after it still refuses a link.
    if (next < 0 && errno == ENOENT && create) {
      if (::mkdirat(current.get(), part.c_str(), 0755) != 0 && errno != EEXIST) return last_errno();
      next = ::openat(current.get(), part.c_str(), flags);
    }
    if (next < 0) return last_errno();
    // Assigning closes the parent's descriptor, so at most two are open at any time.
    current = UniqueFd(next);
  }
  out = std::move(current);
  return {};
}

std::error_code SubdirCache::open(int base, const std::vector<std::string>& parts, int& out) {
  // A different base makes every cached folder useless.
  if (base != base_) {
    base_ = base;
    parts_.clear();
    fds_.clear();
    made_.clear();
  }
  size_t keep = 0;
  while (keep < parts_.size() && keep < parts.size() && parts_[keep] == parts[keep]) ++keep;
  // Shrinking fds_ closes the descriptors of folders that are no longer on the path.
  parts_.resize(keep);
  fds_.resize(keep);
  made_.resize(keep);
  const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
  for (size_t i = keep; i < parts.size(); ++i) {
    const std::string& part = parts[i];
    if (!is_safe_component(part)) return std::make_error_code(std::errc::invalid_argument);
    // The first component is opened under base, which the cache does not own; each later one under
    // the folder before it.
    int parent = i == 0 ? base : fds_[i - 1].get();
    bool parent_made = i > 0 && made_[i - 1];
    bool made = false;
    // Inside a folder made here nothing exists yet: create first instead of looking first.
    int next = parent_made ? -1 : ::openat(parent, part.c_str(), flags);
    // When the parent was just made, errno is not consulted; any mkdirat failure other than EEXIST
    // ends the walk.
    if (next < 0 && (parent_made || errno == ENOENT)) {
      if (::mkdirat(parent, part.c_str(), 0755) == 0)
        made = true;
      else if (errno != EEXIST)
        return last_errno();
      next = ::openat(parent, part.c_str(), flags);
    }
    if (next < 0) return last_errno();
    parts_.push_back(part);
    fds_.emplace_back(next);
    made_.push_back(made);
  }
  // Empty parts give base itself; a cached descriptor stays valid only until the next open call.
  out = fds_.empty() ? base : fds_.back().get();
  return {};
}

std::error_code create_file_at(int dir, const std::string& name, UniqueFd& out) {
  if (!is_safe_component(name)) return std::make_error_code(std::errc::invalid_argument);
  // O_TRUNC empties an existing file; O_NOFOLLOW makes a link in the last component fail.
  int fd = ::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return last_errno();
  // Only regular files are written; a fifo or device that sits under this name is left alone.
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    auto ec = last_errno();
    ::close(fd);
    return ec;
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return std::make_error_code(std::errc::invalid_argument);
  }
  out = UniqueFd(fd);
  return {};
}

std::error_code write_all_at(int fd, const void* data, size_t size, int64_t offset) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    // pwrite may write fewer bytes than asked for; the loop goes on at the advanced offset and
    // retries after EINTR.
    ssize_t n = ::pwrite(fd, p, size, offset);
    if (n < 0) {
      if (errno == EINTR) continue;
      return last_errno();
    }
    p += n;
    size -= static_cast<size_t>(n);
    offset += n;
  }
  return {};
}

std::error_code copy_fd_content(int from, int to) {
  // The kernel copies without a trip through user space where it can; otherwise a plain read and write loop.
  for (;;) {
    // Copies up to 1 GiB per call from both current positions and advances them; 0 means the end
    // of the input.
    ssize_t n = ::copy_file_range(from, nullptr, to, nullptr, size_t{1} << 30, 0);
    if (n == 0) return {};
    if (n > 0) continue;
    if (errno == EINTR) continue;
    // These errors mean copy_file_range cannot serve this pair, so the byte loop carries on from
    // wherever the copy stopped.
    if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP) break;
    return last_errno();
  }
  static constexpr size_t kBuffer = 256 * 1024;
  std::vector<char> buffer(kBuffer);
  // pwrite does not move the file position, so the offset is tracked by hand, starting at the
  // destination's current position.
  off_t at = ::lseek(to, 0, SEEK_CUR);
  if (at < 0) return last_errno();
  for (;;) {
    ssize_t n = ::read(from, buffer.data(), buffer.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return last_errno();
    }
    if (n == 0) return {};
    if (auto ec = write_all_at(to, buffer.data(), static_cast<size_t>(n), at)) return ec;
    at += n;
  }
}

std::optional<std::vector<std::string>> safe_entry_parts(std::string_view name) {
  std::vector<std::string> parts;
  // An empty name gives an empty list, which is the base itself.
  if (name.empty()) return parts;
  // A leading separator makes the name absolute.
  if (name.front() == '/' || name.front() == '\\') return std::nullopt;
  std::string part;
  auto flush = [&]() -> bool {
    // Empty components and "." are dropped: "a//./b" gives {a, b}.
    if (part.empty() || part == ".") {
      part.clear();
      return true;
    }
    // Every other component, ".." included, is judged by is_safe_component.
    if (!is_safe_component(part)) return false;
    parts.push_back(std::move(part));
    part.clear();
    return true;
  };
  for (char c : name) {
    // An embedded NUL would cut the name short in the system calls.
    if (c == '\0') return std::nullopt;
    if (c == '/' || c == '\\') {
      if (!flush()) return std::nullopt;
    } else {
      part.push_back(c);
    }
  }
  // The last component has no separator after it, so it is flushed here.
  if (!flush()) return std::nullopt;
  return parts;
}

std::string join_parts(const std::vector<std::string>& parts, size_t from) {
  std::string out;
  // from skips leading components; a from past the end gives an empty string.
  for (size_t i = from; i < parts.size(); ++i) {
    if (!out.empty()) out.push_back('/');
    out += parts[i];
  }
  return out;
}

}  // namespace aslt
