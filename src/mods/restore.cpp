#include "mods/restore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "mods/archive_io.h"
#include "mods/zip_names.h"
#include "util/files.h"
#include "util/safe_write.h"

namespace aslt {
namespace {

struct PlannedEntry {
  std::vector<std::string> parts;
  bool is_dir = false;
  uint32_t permissions = 0644;  // as the archive gives them
};

std::string unsafe_entry_text(const std::string& name) { return "备份包含不安全的条目: " + name; }
std::string place_error(const std::vector<std::string>& parts, int err) {
  return join_parts(parts) + ": " + std::strerror(err);
}

// First pass: names and kinds only. A file and a folder of the same path would meet only while renaming.
Result<std::vector<PlannedEntry>> read_plan(const fs::path& archive) {
  ArchiveReader reader;
  if (auto st = open_zip(archive, reader, true); !st) {
    if (zip_declares_no_entries(archive)) return empty_archive_error(archive);
    return st;
  }
  std::vector<PlannedEntry> plan;
  std::set<std::string> files, folders;
  ZipEntryNames names(archive);
  for (;;) {
    struct archive_entry* raw = nullptr;
    int r = archive_read_next_header(reader.handle, &raw);
    if (r == ARCHIVE_EOF) break;
    if (r < ARCHIVE_WARN) return make_error(unreadable_zip_text(reader.error_text()));
    // A name marked UTF-8 that is not, and that the headers do not give for certain, names nothing certain.
    Result<std::string> decoded = names.next(reader, raw);
    if (!decoded) return make_error(unreadable_zip_text(decoded.error()));
    std::string name = std::move(*decoded);
    EntryKind kind = entry_kind(raw);
    std::optional<std::vector<std::string>> parts = safe_entry_parts(name);
    if ((!kind.is_dir && !kind.is_file) || !parts || parts->empty()) return make_error(unsafe_entry_text(name));
    for (size_t n = 1; n <= parts->size(); ++n) {
      if (n == parts->size() && kind.is_file) break;
      folders.insert(join_parts(std::vector<std::string>(parts->begin(), parts->begin() + static_cast<long>(n))));
    }
    if (kind.is_file) files.insert(join_parts(*parts));
    plan.push_back(PlannedEntry{std::move(*parts), kind.is_dir, static_cast<uint32_t>(archive_entry_perm(raw) & 0777)});
  }
  if (auto st = names.finish(plan.size()); !st) return make_error(unreadable_zip_text(st.error()));
  if (plan.empty()) return empty_archive_error(archive);
  for (const PlannedEntry& e : plan)
    if (!e.is_dir && folders.count(join_parts(e.parts))) return make_error(unsafe_entry_text(join_parts(e.parts)));
  return plan;
}

// The writes of one restore below the mods folder, undone as long as nothing was renamed into place.
class Restore {
 public:
  explicit Restore(int mods) : mods_(mods) {}
  ~Restore() { undo(); }

  // Opens the folder <mods>/<parts>, making what is missing; a link on the way is refused.
  Status folder(const std::vector<std::string>& parts, int& out) {
    if (cached_.valid() && cached_parts_ == parts) {
      out = cached_.get();
      return {};
    }
    cached_ = UniqueFd();
    UniqueFd current(::openat(mods_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!current.valid()) return make_error(std::strerror(errno));
    std::vector<std::string> walked;
    for (const std::string& part : parts) {
      walked.push_back(part);
      if (::mkdirat(current.get(), part.c_str(), 0777) == 0)
        made_.push_back(walked);
      else if (errno != EEXIST)
        return make_error(place_error(walked, errno));
      int next = ::openat(current.get(), part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (next < 0) return make_error(place_error(walked, errno));
      current = UniqueFd(next);
    }
    cached_ = std::move(current);
    cached_parts_ = parts;
    out = cached_.get();
    return {};
  }

  // Writes the entry's data under a temporary name beside its place.
  Status stage_file(struct archive* reader, struct archive_entry* entry, const PlannedEntry& e) {
    std::vector<std::string> dir_parts(e.parts.begin(), e.parts.end() - 1);
    int dir = -1;
    if (auto st = folder(dir_parts, dir); !st) return st;
    const std::string& name = e.parts.back();
    struct stat there;
    bool replaces = false;
    if (::fstatat(dir, name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0) {
      if (S_ISDIR(there.st_mode)) return make_error(place_error(e.parts, EISDIR));
      if (!S_ISREG(there.st_mode)) return make_error(place_error(e.parts, EEXIST));
      replaces = true;
    }
    std::string temp = kRestoreTempPrefix + std::to_string(staged_.size()) + "-" + std::to_string(::getpid());
    // A new file gets the mode the archive gives it, under the umask as every created file.
    int fd = ::openat(dir, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, e.permissions);
    if (fd < 0) return make_error(place_error(e.parts, errno));
    UniqueFd file(fd);
    staged_.push_back(Staged{dir_parts, temp, name});
    // A file that is replaced keeps its mode.
    if (replaces && ::fchmod(fd, there.st_mode & 07777) != 0) return make_error(place_error(e.parts, errno));
    for (;;) {
      const void* block = nullptr;
      size_t size = 0;
      la_int64_t offset = 0;
      int r = archive_read_data_block(reader, &block, &size, &offset);
      if (r == ARCHIVE_EOF) break;
      // A checksum mismatch comes as a warning; it fails the restore like any data error.
      if (r != ARCHIVE_OK) {
        const char* text = archive_error_string(reader);
        std::string detail = text ? lossy_utf8(text) : std::string("archive read error");
        if (archive_entry_is_data_encrypted(entry)) return make_error(zip_data_error_text(entry, detail));
        return make_error(unreadable_zip_text(detail));
      }
      if (auto ec = write_all_at(fd, block, size, offset)) return make_error(place_error(e.parts, ec.value()));
    }
    return {};
  }

  // Renames every staged file into place, in archive order (a later entry of the same path wins).
  Status commit() {
    ::syncfs(mods_);  // the data is on disk before any name points at it
    committing_ = true;
    for (const Staged& s : staged_) {
      int dir = -1;
      if (auto st = folder(s.dir, dir); !st) return st;
      if (::renameat(dir, s.temp.c_str(), dir, s.name.c_str()) != 0) {
        std::vector<std::string> parts = s.dir;
        parts.push_back(s.name);
        return make_error(place_error(parts, errno));
      }
    }
    staged_.clear();
    return {};
  }

 private:
  struct Staged {
    std::vector<std::string> dir;
    std::string temp, name;
  };

  // Removes the temporary files left and, before anything was renamed into place, the folders made.
  void undo() {
    for (const Staged& s : staged_) {
      int dir = -1;
      if (folder(s.dir, dir)) ::unlinkat(dir, s.temp.c_str(), 0);
    }
    staged_.clear();
    cached_ = UniqueFd();
    if (committing_) return;
    for (auto it = made_.rbegin(); it != made_.rend(); ++it) {
      std::vector<std::string> parent(it->begin(), it->end() - 1);
      UniqueFd dir;
      if (!open_subdir(mods_, parent, false, dir)) ::unlinkat(dir.get(), it->back().c_str(), AT_REMOVEDIR);
    }
  }

  int mods_;
  UniqueFd cached_;
  std::vector<std::string> cached_parts_;
  std::vector<std::vector<std::string>> made_;  // folders made, in order
  std::vector<Staged> staged_;
  bool committing_ = false;
};

}  // namespace

Status restore_mods_backup(const fs::path& archive, const fs::path& mods) {
  Utf8LocaleScope utf8;
  Result<std::vector<PlannedEntry>> plan = read_plan(archive);
  if (!plan) return plan;

  std::error_code ec;
  bool made_mods = !fs::exists(mods, ec);
  if (made_mods) fs::create_directories(mods, ec);
  UniqueFd mods_fd;
  if (auto oe = open_dir(mods, mods_fd)) return make_error(oe.message());
  // The files are staged beside their places, anywhere below the mods folder: the mark tells the next start, should
  // this run be cut, to look for them.
  int mark = ::openat(mods_fd.get(), kRestoreMark, O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (mark < 0) return make_error(std::strerror(errno));
  ::close(mark);
  Status outcome = [&]() -> Status {
    Restore restore(mods_fd.get());
    ArchiveReader reader;
    if (auto st = open_zip(archive, reader, false); !st) return make_error(unreadable_zip_text(st.error()));
    for (const PlannedEntry& e : *plan) {
      struct archive_entry* raw = nullptr;
      int r = archive_read_next_header(reader.handle, &raw);
      if (r < ARCHIVE_WARN || r == ARCHIVE_EOF) return make_error(unreadable_zip_text(reader.error_text()));
      if (e.is_dir) {
        int ignored = -1;
        if (auto st = restore.folder(e.parts, ignored); !st) return st;
      } else if (auto st = restore.stage_file(reader.handle, raw, e); !st) {
        return st;
      }
    }
    return restore.commit();
  }();
  ::unlinkat(mods_fd.get(), kRestoreMark, 0);
  if (!outcome && made_mods) fs::remove(mods, ec);  // only when still empty
  return outcome;
}

namespace {

// Deletes the staged files of a restore in the folder open at dir and below it; the number deleted.
size_t remove_staged_files(int dir) {
  std::optional<std::vector<NamedEntry>> entries = list_open_dir(dir, false);
  if (!entries) return 0;
  size_t removed = 0;
  for (const NamedEntry& e : *entries) {
    struct stat st;
    if (::fstatat(dir, e.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      UniqueFd sub(::openat(dir, e.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (sub.valid()) removed += remove_staged_files(sub.get());
    } else if (S_ISREG(st.st_mode) && e.name.starts_with(kRestoreTempPrefix) && e.name != kRestoreMark &&
               ::unlinkat(dir, e.name.c_str(), 0) == 0) {
      ++removed;
    }
  }
  return removed;
}

}  // namespace

void recover_cut_restore(const fs::path& mods, const std::function<void(const std::string&)>& log) {
  UniqueFd dir;
  if (open_dir(mods, dir)) return;
  struct stat st;
  if (::fstatat(dir.get(), kRestoreMark, &st, AT_SYMLINK_NOFOLLOW) != 0) return;
  size_t removed = remove_staged_files(dir.get());
  ::unlinkat(dir.get(), kRestoreMark, 0);
  log("[mods] recovery: removed " + std::to_string(removed) + " files of a cut restore");
}

}  // namespace aslt
