#include "util/zip_writer.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <set>
#include <vector>

#include "util/files.h"
#include "util/safe_write.h"
#include "util/utf8_locale.h"

namespace aslt {
namespace {

std::string errno_text(int err) { return std::strerror(err); }

std::string temp_suffix() {
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string out;
  for (int i = 0; i < 10; ++i) out.push_back(digits[rng() % 36]);
  return out;
}

// The file a link at `target` leads to, or the target itself.
fs::path resolve_target(const fs::path& target) {
  std::error_code ec;
  if (!fs::is_symlink(fs::symlink_status(target, ec))) return target;
  fs::path resolved = fs::weakly_canonical(target, ec);
  return ec ? target : resolved;
}

constexpr size_t kChunk = 256 * 1024;

}  // namespace

Result<std::unique_ptr<ZipFileWriter>> ZipFileWriter::create(const fs::path& target_in) {
  std::unique_ptr<ZipFileWriter> w(new ZipFileWriter());
  w->target_ = resolve_target(target_in);
  struct stat old;
  mode_t mode = 0666;
  if (::lstat(w->target_.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
    w->had_target_ = true;
    w->target_dev_ = old.st_dev;
    w->target_ino_ = old.st_ino;
    mode = old.st_mode & 07777;
  }
  fs::path dir = w->target_.parent_path();
  if (dir.empty()) dir = ".";
  for (int attempt = 0; attempt < 16 && w->fd_ < 0; ++attempt) {
    fs::path temp = dir / ("." + w->target_.filename().string() + ".tmp-" + temp_suffix());
    // The new file gets the usual mode for a created file (the umask applies); a replaced file keeps its mode.
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return make_error(errno_text(errno));
    }
    w->fd_ = fd;
    w->temp_ = temp;
  }
  if (w->fd_ < 0) return make_error(errno_text(EEXIST));
  struct stat st;
  if (::fstat(w->fd_, &st) != 0) return make_error(errno_text(errno));
  w->temp_dev_ = st.st_dev;
  w->temp_ino_ = st.st_ino;
  if (w->had_target_ && ::fchmod(w->fd_, mode) != 0) return make_error(errno_text(errno));

  // Names are converted through the thread's locale, here and in write_header: both under the same UTF-8 one.
  Utf8LocaleScope utf8;
  w->archive_ = archive_write_new();
  if (w->archive_ == nullptr) return make_error(errno_text(ENOMEM));
  // Deflate at zlib's default level; names in UTF-8 with the flag that says so. No ZIP64 unless a size needs it.
  if (archive_write_set_format_zip(w->archive_) != ARCHIVE_OK ||
      archive_write_set_options(w->archive_, "zip:compression=deflate,zip:hdrcharset=UTF-8") != ARCHIVE_OK ||
      archive_write_set_bytes_per_block(w->archive_, 64 * 1024) != ARCHIVE_OK ||
      archive_write_set_bytes_in_last_block(w->archive_, 1) != ARCHIVE_OK ||
      archive_write_open_fd(w->archive_, w->fd_) != ARCHIVE_OK)
    return w->fail_text();
  return w;
}

ZipFileWriter::~ZipFileWriter() {
  if (archive_) archive_write_free(archive_);
  if (fd_ >= 0) ::close(fd_);
  if (!committed_ && !temp_.empty()) ::unlink(temp_.c_str());
}

Status ZipFileWriter::fail_text() const {
  // A failed write of the file (a full disk, a size limit) carries the system's error: its text says what
  // happened where the writer's own words ("Write error") do not. The library marks its own faults of use and of
  // format with EINVAL and EILSEQ; their words stay.
  int err = archive_ ? archive_errno(archive_) : 0;
  if (err > 0 && err != EINVAL && err != EILSEQ) return make_error(errno_text(err));
  const char* text = archive_ ? archive_error_string(archive_) : nullptr;
  return make_error(text ? lossy_utf8(text) : std::string("ZIP write error"));
}

Status ZipFileWriter::write_header(const std::string& name, bool folder, uint64_t size, uint32_t permissions) {
  if (!archive_) return make_error("ZIP archive already finished");
  Utf8LocaleScope utf8;
  struct archive_entry* entry = archive_entry_new();
  if (entry == nullptr) return make_error(errno_text(ENOMEM));
  archive_entry_set_pathname_utf8(entry, name.c_str());
  archive_entry_set_filetype(entry, folder ? AE_IFDIR : AE_IFREG);
  archive_entry_set_perm(entry, permissions & 0777);
  // The size lets the writer leave out ZIP64 headers below 4 GiB. No time is set: the writer then dates the entry
  // 1980-01-01 00:00:00 and adds no Unix time stamp, so the date reads the same in every time zone.
  archive_entry_set_size(entry, folder ? 0 : static_cast<la_int64_t>(size));
  int r = archive_write_header(archive_, entry);
  archive_entry_free(entry);
  if (r != ARCHIVE_OK) return fail_text();
  return {};
}

Status ZipFileWriter::add_folder(const std::string& name) {
  std::string full = name;
  if (!full.ends_with('/')) full += '/';
  if (auto st = write_header(full, true, 0, 0755); !st) return st;
  if (archive_write_finish_entry(archive_) != ARCHIVE_OK) return fail_text();
  return {};
}

Status ZipFileWriter::add_stream(const std::string& name, int fd, uint64_t size, uint32_t permissions) {
  if (auto st = write_header(name, false, size, permissions); !st) return st;
  // One buffer for every entry: a fresh one per file would cost its page faults each time.
  if (!buffer_) buffer_.reset(new char[kChunk]);
  uint64_t left = size;
  while (left > 0) {
    ssize_t n = ::read(fd, buffer_.get(), static_cast<size_t>(std::min<uint64_t>(left, kChunk)));
    if (n < 0) {
      if (errno == EINTR) continue;
      return make_error(errno_text(errno));
    }
    if (n == 0) break;  // the file shrank meanwhile: the entry holds what was there
    if (archive_write_data(archive_, buffer_.get(), static_cast<size_t>(n)) < 0) return fail_text();
    left -= static_cast<uint64_t>(n);
  }
  if (archive_write_finish_entry(archive_) != ARCHIVE_OK) return fail_text();
  return {};
}

Status ZipFileWriter::add_bytes(const std::string& name, std::string_view bytes) {
  if (auto st = write_header(name, false, bytes.size(), 0644); !st) return st;
  if (!bytes.empty() && archive_write_data(archive_, bytes.data(), bytes.size()) < 0) return fail_text();
  if (archive_write_finish_entry(archive_) != ARCHIVE_OK) return fail_text();
  return {};
}

bool ZipFileWriter::is_own_file(uint64_t device, uint64_t inode) const {
  return (device == temp_dev_ && inode == temp_ino_) || (had_target_ && device == target_dev_ && inode == target_ino_);
}

Status ZipFileWriter::commit(bool replace) {
  if (!archive_) return make_error("ZIP archive already finished");
  int r = archive_write_close(archive_);
  Status closed = r == ARCHIVE_OK ? Status{} : fail_text();
  archive_write_free(archive_);
  archive_ = nullptr;
  if (!closed) return closed;
  if (::fsync(fd_) != 0 || ::close(fd_) != 0) {
    int err = errno;
    fd_ = -1;
    return make_error(errno_text(err));
  }
  fd_ = -1;
  int moved = replace ? ::rename(temp_.c_str(), target_.c_str())
                      : ::renameat2(AT_FDCWD, temp_.c_str(), AT_FDCWD, target_.c_str(), RENAME_NOREPLACE);
  if (moved != 0) return make_error(errno_text(errno));
  committed_ = true;
  return {};
}

namespace {

Status add_tree_below(ZipFileWriter& zip, const fs::path& dir, const std::string& prefix,
                      const ZipTreeOptions& options) {
  Result<std::vector<DirEntry>> listed = try_list_dir_sorted(dir);
  if (!listed) {
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(dir, ec))) return {};  // gone meanwhile
    return options.on_unlistable ? options.on_unlistable(dir, listed.error()) : Status{};
  }
  std::set<std::string> texts;
  for (const DirEntry& e : *listed) {
    if (options.skip && options.skip(e.name)) continue;
    std::string text = lossy_utf8(e.name);
    if (!texts.insert(text).second)
      return make_error("有两个名称只在不是 UTF-8 的字节上不同，压缩包里无法区分: " + lossy_utf8(e.path.string()));
    std::string name = prefix + text;
    if (e.is_dir) {
      (void)zip.add_folder(name + "/");  // a failed folder entry shows again with the next entry
      if (auto st = add_tree_below(zip, e.path, name + options.separator, options); !st) return st;
      continue;
    }
    if (!e.is_file) continue;  // links, FIFOs, devices, sockets
    int fd = ::open(e.path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
      if (errno == ENOENT || errno == ELOOP) continue;  // gone, or a link by now
      return make_error(errno_text(errno));
    }
    UniqueFd file(fd);
    struct stat st;
    if (::fstat(fd, &st) != 0) return make_error(errno_text(errno));
    if (!S_ISREG(st.st_mode) || zip.is_own_file(st.st_dev, st.st_ino)) continue;
    uint32_t permissions = options.keep_permissions ? st.st_mode & 0777 : (st.st_mode & 0111) != 0 ? 0755 : 0644;
    if (auto w = zip.add_stream(name, fd, static_cast<uint64_t>(st.st_size), permissions); !w) return w;
  }
  return {};
}

}  // namespace

Status zip_add_tree(ZipFileWriter& zip, const fs::path& base, const fs::path& folder, const ZipTreeOptions& options) {
  std::string prefix;
  fs::path rel = folder.lexically_normal().lexically_relative(base.lexically_normal());
  for (const fs::path& part : rel) {
    std::string text = part.string();
    if (text.empty() || text == ".") continue;
    prefix += lossy_utf8(text);
    prefix += options.separator;
  }
  return add_tree_below(zip, folder, prefix, options);
}

}  // namespace aslt
