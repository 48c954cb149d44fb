#include "util/files.h"

#include "util/utf8.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <random>

namespace aslt {

std::optional<std::string> read_file_at(int dir_fd, const char* name, uint64_t max_bytes) {
  // Plain reads: a stream would throw when the path is a folder. Only regular files: a FIFO would block the
  // caller and a device might never end.
  int fd = ::openat(dir_fd, name, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_size) > max_bytes) {
    ::close(fd);
    return std::nullopt;
  }
  // The size fstat gave is what is read (one read for a small file). A file that reports no size may still hold
  // bytes, as some virtual files do: it is read to its end, within the bound.
  const size_t expected = static_cast<size_t>(st.st_size);
  std::string data;
  size_t have = 0;
  data.resize(expected > 0 ? expected : 4096);
  for (;;) {
    if (have == data.size()) {
      if (expected > 0) break;
      if (data.size() > max_bytes) {
        ::close(fd);
        return std::nullopt;
      }
      data.resize(data.size() * 2);
    }
    ssize_t n = ::read(fd, data.data() + have, data.size() - have);
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    have += static_cast<size_t>(n);
  }
  ::close(fd);
  if (have > max_bytes) return std::nullopt;
  data.resize(have);
  return data;
}

std::optional<std::string> read_file(const fs::path& path, uint64_t max_bytes) {
  return read_file_at(AT_FDCWD, path.c_str(), max_bytes);
}

static std::string random_suffix() {
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string out;
  for (int i = 0; i < 10; ++i) out.push_back(digits[rng() % 36]);
  return out;
}

// The file a path names once the links at its end are followed (a relative target counts from the link's own
// folder). A path that names nothing, a dangling link's target included, is where a new file is made.
static Result<fs::path> resolve_final_links(const fs::path& path) {
  fs::path p = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (::lstat(p.c_str(), &st) != 0) {
      if (errno == ENOENT) return p;
      return make_error(std::strerror(errno));
    }
    if (!S_ISLNK(st.st_mode)) return p;
    char target[4096];
    ssize_t n = ::readlink(p.c_str(), target, sizeof target);
    if (n < 0) return make_error(std::strerror(errno));
    if (static_cast<size_t>(n) == sizeof target) return make_error(std::strerror(ENAMETOOLONG));
    fs::path next(std::string(target, static_cast<size_t>(n)));
    p = next.is_absolute() ? next : p.parent_path() / next;
  }
  return make_error(std::strerror(ELOOP));
}

Status write_file_atomic(const fs::path& path, std::string_view bytes, Secrecy secrecy) {
  Result<fs::path> resolved = resolve_final_links(path);
  if (!resolved) return make_error(resolved.error());
  const fs::path& target = *resolved;
  fs::path dir = target.parent_path();
  if (dir.empty()) dir = ".";
  const mode_t allowed = secrecy == Secrecy::Secret ? 0600 : 0777;
  // The mode to keep; a new file gets the usual one under the umask.
  std::optional<mode_t> kept;
  struct stat old;
  if (::stat(target.c_str(), &old) == 0) kept = old.st_mode & allowed;

  fs::path tmp = dir / ("." + target.filename().string() + ".tmp-" + random_suffix());
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kept ? 0600 : (0644 & allowed));
  if (fd < 0) return make_error(std::strerror(errno));
  auto fail = [&](int err) {
    ::close(fd);
    ::unlink(tmp.c_str());
    return make_error(std::strerror(err));
  };
  if (kept && ::fchmod(fd, *kept) != 0) return fail(errno);
  const char* p = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(errno);
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  if (::fsync(fd) != 0) return fail(errno);
  if (::close(fd) != 0) {
    std::string msg = std::strerror(errno);
    ::unlink(tmp.c_str());
    return make_error(msg);
  }
  if (::rename(tmp.c_str(), target.c_str()) != 0) {
    std::string msg = std::strerror(errno);
    ::unlink(tmp.c_str());
    return make_error(msg);
  }
  return {};
}

bool is_safe_component(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (char c : name)
    if (c == '/' || c == '\\' || c == '\0') return false;
  if (name.size() >= 2 && name[1] == ':' &&
      ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z')))
    return false;
  return true;
}


bool is_within(const fs::path& base, const fs::path& path) {
  std::error_code ec;
  fs::path b = fs::absolute(base, ec).lexically_normal();
  fs::path p = fs::absolute(path, ec).lexically_normal();
  auto strip = [](fs::path x) {
    std::string s = x.string();
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return fs::path(s);
  };
  b = strip(b);
  p = strip(p);
  auto bi = b.begin(), pi = p.begin();
  for (; bi != b.end(); ++bi, ++pi) {
    if (pi == p.end() || *bi != *pi) return false;
  }
  return true;
}

static EntryType entry_type(unsigned char d_type) {
  switch (d_type) {
    case DT_DIR: return EntryType::Dir;
    case DT_REG: return EntryType::File;
    case DT_LNK: return EntryType::Symlink;
    case DT_UNKNOWN: return EntryType::Unknown;
    default: return EntryType::Other;
  }
}

std::optional<std::vector<NamedEntry>> list_open_dir(int dir_fd, bool sorted) {
  // getdents64 on the descriptor itself: no DIR stream to set up, which costs two more calls per folder.
  alignas(struct dirent64) char buffer[32768];
  std::vector<NamedEntry> out;
  for (;;) {
    ssize_t n = ::getdents64(dir_fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (n == 0) break;
    for (ssize_t at = 0; at < n;) {
      const auto* e = reinterpret_cast<const struct dirent64*>(buffer + at);
      at += e->d_reclen;
      const char* name = e->d_name;
      if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
      out.push_back(NamedEntry{name, entry_type(e->d_type)});
    }
  }
  if (sorted)
    std::sort(out.begin(), out.end(), [](const NamedEntry& a, const NamedEntry& b) { return a.name < b.name; });
  return out;
}

// strict: any unreadable entry fails the listing; otherwise such entries are skipped and a broken walk ends early.
static Result<std::vector<DirEntry>> list_dir_impl(const fs::path& dir, bool strict) {
  std::vector<DirEntry> out;
  std::error_code ec;
  fs::directory_iterator it(dir, ec), end;
  if (ec) return make_error(ec.message());
  for (; it != end; it.increment(ec)) {
    if (ec) break;
    DirEntry e;
    e.path = it->path();
    e.name = e.path.filename().string();
    // The entry's own type as the listing reports it (no extra stat when the file system gives it).
    std::error_code sec;
    e.is_symlink = it->is_symlink(sec);
    if (sec && strict) return make_error(sec.message());
    e.is_dir = !e.is_symlink && it->is_directory(sec);
    if (sec && strict) return make_error(sec.message());
    e.is_file = !e.is_symlink && it->is_regular_file(sec);
    if (sec && strict) return make_error(sec.message());
    out.push_back(std::move(e));
  }
  if (ec && strict) return make_error(ec.message());
  std::sort(out.begin(), out.end(), [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  return out;
}

Result<std::vector<DirEntry>> try_list_dir_sorted(const fs::path& dir) { return list_dir_impl(dir, true); }

std::vector<DirEntry> list_dir_sorted(const fs::path& dir) {
  auto listed = list_dir_impl(dir, false);
  if (!listed) return {};
  return std::move(listed).value();
}

std::string lossy_utf8(std::string_view s) {
  // Valid text (the usual case) is copied as is; otherwise each bad sequence becomes U+FFFD.
  if (is_valid_utf8(s)) return std::string(s);
  return utf8_text(utf8_chars(s));
}

std::string path_text(const fs::path& path) { return lossy_utf8(path.native()); }

bool has_nul(const fs::path& path) { return path.native().find('\0') != std::string::npos; }

bool path_exists(const fs::path& path) {
  if (has_nul(path)) return false;
  std::error_code ec;
  return fs::exists(path, ec);
}

}  // namespace aslt
