#include "util/files.h"

#include "util/utf8.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <random>

namespace aslt {

std::optional<std::string> read_file(const fs::path& path, size_t max_bytes) {
  // Plain reads: a stream would throw when the path is a folder. Only regular files: a FIFO would block the
  // caller and a device might never end.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_size) > max_bytes) {
    ::close(fd);
    return std::nullopt;
  }
  std::string data;
  if (st.st_size > 0) data.reserve(static_cast<size_t>(st.st_size));
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    // The file may grow while it is read.
    if (static_cast<size_t>(n) > max_bytes - data.size()) {
      ::close(fd);
      return std::nullopt;
    }
    data.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return data;
}

static std::string random_suffix() {
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string out;
  for (int i = 0; i < 10; ++i) out.push_back(digits[rng() % 36]);
  return out;
}

Status write_file_atomic(const fs::path& path, std::string_view bytes) {
  fs::path dir = path.parent_path();
  if (dir.empty()) dir = ".";
  fs::path tmp = dir / ("." + path.filename().string() + ".tmp-" + random_suffix());
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return make_error(std::strerror(errno));
  const char* p = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      std::string msg = std::strerror(errno);
      ::close(fd);
      ::unlink(tmp.c_str());
      return make_error(msg);
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    std::string msg = std::strerror(errno);
    ::unlink(tmp.c_str());
    return make_error(msg);
  }
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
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
