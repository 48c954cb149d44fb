#include "saves/slot_import.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "mods/archive_io.h"
#include "mods/zip_directory.h"
#include "mods/zip_names.h"
#include "saves/import_plan.h"
#include "util/files.h"
#include "util/safe_write.h"

namespace aslt {
namespace {

using Parts = std::vector<std::string>;

Status open_zip(const fs::path& archive, ArchiveReader& reader) {
  reader.handle = archive_read_new();
  archive_read_support_format_zip_seekable(reader.handle);
  if (archive_read_open_filename(reader.handle, archive.c_str(), 1 << 16) != ARCHIVE_OK)
    return make_error(reader.error_text());
  return {};
}

// A ZIP that holds no entry at all, which the reader does not take for a ZIP.
bool is_empty_zip(const fs::path& archive) {
  std::optional<ZipFile> file = ZipFile::open(archive);
  return file && file->declares_no_entries();
}

Parts concat(const Parts& a, const Parts& b, size_t b_count) {
  Parts out = a;
  out.insert(out.end(), b.begin(), b.begin() + static_cast<std::ptrdiff_t>(b_count));
  return out;
}

std::string next_temp_name() {
  static std::atomic<uint64_t> counter{0};
  return ".asltmm-import-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
}

// The files of one unpacking below the saves root: the folders it made, the files written under temporary names
// and how many of those were renamed into place.
class SlotUnpack {
 public:
  SlotUnpack(int root, Parts slot) : root_(root), slot_(std::move(slot)) {}

  // Writes the entry's data to a temporary file in the folder of <slot>/<dest>.
  Status stage(struct archive* reader, const Parts& dest) {
    int dir = -1;
    if (auto ec = open_folder(concat(slot_, dest, dest.size() - 1), true, dir)) return make_error(ec.message());
    std::string temp;
    int fd = -1;
    while (fd < 0) {
      temp = next_temp_name();
      fd = ::openat(dir, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
      if (fd < 0 && errno != EEXIST) return make_error(last_errno().message());
    }
    UniqueFd file(fd);
    staged_.push_back({concat(slot_, dest, dest.size() - 1), temp, dest.back()});
    // A file that is replaced keeps its mode.
    struct stat old;
    if (::fstatat(dir, dest.back().c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(old.st_mode))
      (void)::fchmod(fd, old.st_mode & 07777);
    for (;;) {
      const void* buffer = nullptr;
      size_t size = 0;
      la_int64_t offset = 0;
      int r = archive_read_data_block(reader, &buffer, &size, &offset);
      if (r == ARCHIVE_EOF) break;
      // The reader checks an entry's checksum at its end and only warns when it does not match.
      if (r != ARCHIVE_OK) {
        const char* text = archive_error_string(reader);
        return make_error(text ? lossy_utf8(text) : std::string("archive read error"));
      }
      if (auto ec = write_all_at(fd, buffer, size, offset)) return make_error(ec.message());
    }
    if (::close(file.release()) != 0) return make_error(last_errno().message());
    return {};
  }

  // Renames every staged file onto its name, in order.
  Status place() {
    for (; placed_ < staged_.size(); ++placed_) {
      const Staged& s = staged_[placed_];
      int dir = -1;
      if (auto ec = open_folder(s.dir, false, dir)) return make_error(ec.message());
      if (::renameat(dir, s.temp.c_str(), dir, s.name.c_str()) != 0) return make_error(last_errno().message());
    }
    return {};
  }

  size_t placed() const { return placed_; }

  // Undoing, in this order: the temporary files left, the files placed, the folders made (when empty).
  void discard_staged() {
    for (size_t i = placed_; i < staged_.size(); ++i) unlink_in(staged_[i].dir, staged_[i].temp);
  }
  void remove_placed() {
    for (size_t i = 0; i < placed_; ++i) unlink_in(staged_[i].dir, staged_[i].name);
  }
  void remove_created_folders() {
    cached_fd_ = UniqueFd();
    for (auto it = created_.rbegin(); it != created_.rend(); ++it) {
      Parts parent(it->begin(), it->end() - 1);
      UniqueFd dir;
      if (!walk(parent, false, dir)) (void)::unlinkat(dir.get(), it->back().c_str(), AT_REMOVEDIR);
    }
  }

 private:
  struct Staged {
    Parts dir;  // below the root
    std::string temp, name;
  };

  void unlink_in(const Parts& dir_parts, const std::string& name) {
    int dir = -1;
    if (!open_folder(dir_parts, false, dir)) (void)::unlinkat(dir, name.c_str(), 0);
  }

  // Opens <root>/<parts> one component at a time without following a link; with create, missing folders are made
  // and remembered.
  std::error_code walk(const Parts& parts, bool create, UniqueFd& out) {
    int fd = ::openat(root_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return last_errno();
    UniqueFd current(fd);
    for (size_t i = 0; i < parts.size(); ++i) {
      const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
      int next = ::openat(current.get(), parts[i].c_str(), flags);
      if (next < 0 && errno == ENOENT && create) {
        if (::mkdirat(current.get(), parts[i].c_str(), 0755) == 0)
          created_.emplace_back(parts.begin(), parts.begin() + static_cast<std::ptrdiff_t>(i) + 1);
        else if (errno != EEXIST)
          return last_errno();
        next = ::openat(current.get(), parts[i].c_str(), flags);
      }
      if (next < 0) return last_errno();
      current = UniqueFd(next);
    }
    out = std::move(current);
    return {};
  }

  // walk, remembering the last folder: consecutive entries mostly share theirs.
  std::error_code open_folder(const Parts& parts, bool create, int& out) {
    if (!cached_fd_.valid() || cached_parts_ != parts) {
      cached_fd_ = UniqueFd();
      UniqueFd opened;
      if (auto ec = walk(parts, create, opened)) return ec;
      cached_fd_ = std::move(opened);
      cached_parts_ = parts;
    }
    out = cached_fd_.get();
    return {};
  }

  int root_;
  Parts slot_;
  std::vector<Parts> created_;
  std::vector<Staged> staged_;
  size_t placed_ = 0;
  Parts cached_parts_;
  UniqueFd cached_fd_;
};

Status stage_all(const fs::path& archive, ArchiveReader& reader, const std::string& prefix, SlotUnpack& unpack) {
  ZipEntryNames names(archive);
  for (size_t count = 0;; ++count) {
    struct archive_entry* entry = nullptr;
    int r = archive_read_next_header(reader.handle, &entry);
    if (r == ARCHIVE_EOF) return names.finish(count);
    if (r < ARCHIVE_WARN) return make_error(reader.error_text());
    Result<std::string> name = names.next(reader, entry);
    if (!name) return name;
    if (!entry_kind(entry).is_file) continue;  // folders are made for their files; links and devices never
    std::optional<Parts> dest = import_destination(*name, prefix);
    if (!dest) continue;
    if (auto st = unpack.stage(reader.handle, *dest); !st) return st;
  }
}

}  // namespace

Result<SaveArchiveInfo> read_save_archive_info(const fs::path& archive) {
  Utf8LocaleScope utf8;
  ArchiveReader reader;
  if (auto st = open_zip(archive, reader); !st) {
    if (is_empty_zip(archive)) return SaveArchiveInfo{};
    return st;
  }
  std::vector<std::string> names;
  std::vector<bool> is_file;
  ZipEntryNames read_names(archive);
  for (;;) {
    struct archive_entry* entry = nullptr;
    int r = archive_read_next_header(reader.handle, &entry);
    if (r == ARCHIVE_EOF || r < ARCHIVE_WARN) break;  // the unpacking pass reports an unreadable entry
    Result<std::string> name = read_names.next(reader, entry);
    if (!name) break;  // as above
    names.push_back(std::move(*name));
    is_file.push_back(entry_kind(entry).is_file);
  }
  SaveArchiveInfo info;
  info.prefix = import_prefix(names);
  for (size_t i = 0; i < names.size() && !info.has_saves_file; ++i) {
    if (!is_file[i]) continue;
    std::optional<Parts> dest = import_destination(names[i], info.prefix);
    info.has_saves_file = dest && is_saves_file(*dest);
  }
  return info;
}

Status unpack_save_archive(const fs::path& archive, const SaveArchiveInfo& info, const fs::path& root,
                           const std::vector<std::string>& slot_parts, const std::optional<fs::path>& restore_from) {
  Utf8LocaleScope utf8;
  UniqueFd root_fd;
  if (auto ec = open_dir(root, root_fd)) return make_error(ec.message());
  ArchiveReader reader;
  if (auto st = open_zip(archive, reader); !st) {
    if (is_empty_zip(archive)) return {};
    return st;
  }
  SlotUnpack unpack(root_fd.get(), slot_parts);
  Status done = stage_all(archive, reader, info.prefix, unpack);
  if (done) done = unpack.place();
  if (done) return {};

  std::string error = done.error();
  unpack.discard_staged();
  if (unpack.placed() > 0) {
    unpack.remove_placed();
    if (restore_from) {
      Status restored = make_error("");
      Result<SaveArchiveInfo> backup = read_save_archive_info(*restore_from);
      restored = backup ? unpack_save_archive(*restore_from, *backup, root, slot_parts, std::nullopt) : Status(backup);
      if (!restored) error += "\n恢复原存档失败: " + restored.error();
    }
  }
  unpack.remove_created_folders();
  return make_error(error);
}

}  // namespace aslt
