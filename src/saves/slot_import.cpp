#include "saves/slot_import.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <set>

#include "mods/archive_io.h"
#include "mods/zip_directory.h"
#include "mods/zip_names.h"
#include "saves/import_plan.h"
#include "saves/slots.h"
#include "util/files.h"
#include "util/json.h"
#include "util/safe_write.h"
#include "util/text.h"

namespace aslt {
namespace {

using Parts = std::vector<std::string>;

// A journal lists at most one rename per archive entry; far below this.
constexpr uint64_t kMaxJournalBytes = 64u << 20;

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
  return std::string(kImportTempPrefix) + std::to_string(::getpid()) + "-" + std::to_string(counter++);
}

bool exists_at(int dir, const std::string& name) {
  struct stat st;
  return ::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

// Opens <root>/<parts> one component at a time without following a link; with `created`, missing folders are made
// and noted there.
std::error_code walk(int root, const Parts& parts, std::vector<Parts>* created, UniqueFd& out) {
  int fd = ::openat(root, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return last_errno();
  UniqueFd current(fd);
  for (size_t i = 0; i < parts.size(); ++i) {
    const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    int next = ::openat(current.get(), parts[i].c_str(), flags);
    if (next < 0 && errno == ENOENT && created) {
      if (::mkdirat(current.get(), parts[i].c_str(), 0755) == 0)
        created->emplace_back(parts.begin(), parts.begin() + static_cast<std::ptrdiff_t>(i) + 1);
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

// One file of an import: written to `temp` in the folder `dir` (below the root), then put on `name`; `aside` is
// where the file that was there goes meanwhile (empty when there was none).
struct Rename {
  Parts dir;
  std::string temp, name, aside;
};

// What an import does to the slot, written down before its first rename.
struct Journal {
  std::vector<Rename> renames;
  std::vector<Parts> created;  // folders made, parents first
};

ojson parts_json(const Parts& parts) {
  ojson out = ojson::array();
  for (const std::string& p : parts) out.push_back(p);
  return out;
}

std::string journal_text(const Journal& j) {
  ojson renames = ojson::array();
  for (const Rename& r : j.renames)
    renames.push_back(ojson{{"dir", parts_json(r.dir)}, {"temp", r.temp}, {"name", r.name}, {"aside", r.aside}});
  ojson created = ojson::array();
  for (const Parts& p : j.created) created.push_back(parts_json(p));
  return dump_compact(ojson{{"renames", renames}, {"created", created}});
}

// Every component a plain name, as written.
std::optional<Parts> parts_of(const json& v) {
  if (!v.is_array()) return std::nullopt;
  Parts out;
  for (const json& p : v) {
    if (!p.is_string() || !is_safe_component(p.get<std::string>())) return std::nullopt;
    out.push_back(p.get<std::string>());
  }
  return out;
}

std::optional<Journal> parse_journal(std::string_view text) {
  std::optional<json> v = parse_json(text);
  if (!v || !v->is_object() || !v->contains("renames") || !v->contains("created")) return std::nullopt;
  Journal j;
  for (const json& r : (*v)["renames"]) {
    std::optional<Parts> dir = r.is_object() && r.contains("dir") ? parts_of(r["dir"]) : std::nullopt;
    auto text_of = [&](const char* key) -> std::optional<std::string> {
      if (!r.contains(key) || !r[key].is_string()) return std::nullopt;
      return r[key].get<std::string>();
    };
    std::optional<std::string> temp = text_of("temp"), name = text_of("name"), aside = text_of("aside");
    // Only names of our own temporary files are ever renamed or removed.
    auto own = [](const std::string& n) { return is_import_temp_name(n) && is_safe_component(n); };
    if (!dir || !temp || !name || !aside || !own(*temp) || !is_safe_component(*name) ||
        (!aside->empty() && !own(*aside)))
      return std::nullopt;
    j.renames.push_back({*dir, *temp, *name, *aside});
  }
  for (const json& c : (*v)["created"]) {
    std::optional<Parts> p = parts_of(c);
    if (!p || p->empty()) return std::nullopt;
    j.created.push_back(*p);
  }
  return j;
}

Status write_journal(int root, const Journal& j) {
  std::string text = journal_text(j);
  int fd = ::openat(root, std::string(kImportJournalName).c_str(),
                    O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return make_error(last_errno().message());
  UniqueFd file(fd);
  if (auto ec = write_all_at(fd, text.data(), text.size(), 0)) return make_error(ec.message());
  if (::fsync(fd) != 0 || ::close(file.release()) != 0 || ::fsync(root) != 0) return make_error(last_errno().message());
  return {};
}

// Puts the slot back as the journal found it: each original renamed aside returns onto its name, each new file and
// each temporary file goes, and the folders made go when empty. Safe to run again after it was cut off itself.
void undo(int root, const Journal& j) {
  for (auto it = j.renames.rbegin(); it != j.renames.rend(); ++it) {
    UniqueFd dir;
    if (walk(root, it->dir, nullptr, dir)) continue;
    int d = dir.get();
    if (!it->aside.empty()) {
      if (exists_at(d, it->aside)) (void)::renameat(d, it->aside.c_str(), d, it->name.c_str());
      (void)::unlinkat(d, it->temp.c_str(), 0);
    } else if (exists_at(d, it->temp)) {
      (void)::unlinkat(d, it->temp.c_str(), 0);
    } else {
      (void)::unlinkat(d, it->name.c_str(), 0);  // the new file, renamed onto a name that was free
    }
  }
  for (auto it = j.created.rbegin(); it != j.created.rend(); ++it) {
    UniqueFd parent;
    if (!walk(root, Parts(it->begin(), it->end() - 1), nullptr, parent))
      (void)::unlinkat(parent.get(), it->back().c_str(), AT_REMOVEDIR);
  }
}

// Removes our temporary files below an open folder (links are never followed, folders walked).
void sweep(int dir_fd) {
  int fd = ::openat(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  DIR* listing = ::fdopendir(fd);
  if (!listing) {
    ::close(fd);
    return;
  }
  std::vector<std::string> temps, folders;
  while (dirent* e = ::readdir(listing)) {
    std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    struct stat st;
    if (::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(st.st_mode)) folders.emplace_back(name);
    else if (is_import_temp_name(name)) temps.emplace_back(name);
  }
  for (const std::string& t : temps) (void)::unlinkat(fd, t.c_str(), 0);
  for (const std::string& f : folders) {
    UniqueFd sub;
    if (!walk(fd, {f}, nullptr, sub)) sweep(sub.get());
  }
  ::closedir(listing);
}

// The files of one unpacking below the saves root: the folders it made and the files written under temporary
// names, with the renames that put them in place.
class SlotUnpack {
 public:
  SlotUnpack(int root, Parts slot) : root_(root), slot_(std::move(slot)) {}

  // Writes the entry's data, at most `declared` bytes of it, to a temporary file in the folder of <slot>/<dest>.
  Status stage(struct archive* reader, const Parts& dest, uint64_t declared, const std::string& entry_name) {
    Parts dir_parts = concat(slot_, dest, dest.size() - 1);
    int dir = -1;
    if (auto ec = open_folder(dir_parts, dir)) return make_error(ec.message());
    // A folder of that name is not replaced by a file.
    struct stat old;
    bool had_original = ::fstatat(dir, dest.back().c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0;
    if (had_original && S_ISDIR(old.st_mode)) return make_error(std::error_code(EISDIR, std::generic_category()).message());
    std::string temp;
    int fd = -1;
    while (fd < 0) {
      temp = next_temp_name();
      fd = ::openat(dir, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
      if (fd < 0 && errno != EEXIST) return make_error(last_errno().message());
    }
    UniqueFd file(fd);
    journal_.renames.push_back({dir_parts, temp, dest.back(), had_original ? next_temp_name() : std::string()});
    // A file that is replaced keeps its mode.
    if (had_original && S_ISREG(old.st_mode)) (void)::fchmod(fd, old.st_mode & 07777);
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
      // The room for the import was checked against the declared sizes: an entry that gives more is refused.
      if (offset < 0 || static_cast<uint64_t>(offset) + size > declared)
        return make_error(fill(kEntrySizeText, {entry_name}));
      if (auto ec = write_all_at(fd, buffer, size, offset)) return make_error(ec.message());
    }
    if (::close(file.release()) != 0) return make_error(last_errno().message());
    return {};
  }

  // Writes the journal, then puts every staged file in place, in order.
  Status place() {
    cached_fd_ = UniqueFd();
    if (auto st = write_journal(root_, journal_); !st) return st;
    journal_written_ = true;
    for (const Rename& r : journal_.renames) {
      UniqueFd dir;
      if (auto ec = walk(root_, r.dir, nullptr, dir)) return make_error(ec.message());
      int d = dir.get();
      if (!r.aside.empty() && ::renameat(d, r.name.c_str(), d, r.aside.c_str()) != 0 && errno != ENOENT)
        return make_error(last_errno().message());
      if (::renameat(d, r.temp.c_str(), d, r.name.c_str()) != 0) return make_error(last_errno().message());
    }
    return {};
  }

  // All in place: the journal goes first (from then on the import counts as done), then the originals set aside.
  void commit() {
    (void)::unlinkat(root_, std::string(kImportJournalName).c_str(), 0);
    (void)::fsync(root_);
    for (const Rename& r : journal_.renames) {
      if (r.aside.empty()) continue;
      UniqueFd dir;
      if (!walk(root_, r.dir, nullptr, dir)) (void)::unlinkat(dir.get(), r.aside.c_str(), 0);
    }
  }

  void roll_back() {
    cached_fd_ = UniqueFd();
    undo(root_, journal_);
    if (journal_written_) (void)::unlinkat(root_, std::string(kImportJournalName).c_str(), 0);
  }

 private:
  // walk with creation, remembering the last folder: consecutive entries mostly share theirs.
  std::error_code open_folder(const Parts& parts, int& out) {
    if (!cached_fd_.valid() || cached_parts_ != parts) {
      cached_fd_ = UniqueFd();
      UniqueFd opened;
      if (auto ec = walk(root_, parts, &journal_.created, opened)) return ec;
      cached_fd_ = std::move(opened);
      cached_parts_ = parts;
    }
    out = cached_fd_.get();
    return {};
  }

  int root_;
  Parts slot_;
  Journal journal_;
  bool journal_written_ = false;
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
    uint64_t declared = archive_entry_size_is_set(entry) ? static_cast<uint64_t>(archive_entry_size(entry)) : 0;
    if (auto st = unpack.stage(reader.handle, *dest, declared, *name); !st) return st;
  }
}

// The slot a file entry belongs to: the components before its first "saves" folder; nothing for a file outside
// any saves folder.
std::optional<std::string> slot_of(std::string_view name) {
  std::optional<Parts> parts = safe_entry_parts(name);
  if (!parts) return std::nullopt;
  for (size_t i = 0; i + 1 < parts->size(); ++i)
    if ((*parts)[i] == "saves") return join_parts(Parts(parts->begin(), parts->begin() + static_cast<std::ptrdiff_t>(i)));
  return std::nullopt;
}

}  // namespace

bool is_import_temp_name(std::string_view name) { return name.starts_with(kImportTempPrefix); }

std::mutex& save_imports_mutex() {
  static std::mutex m;
  return m;
}

Result<SaveArchiveInfo> read_save_archive_info(const fs::path& archive) {
  Utf8LocaleScope utf8;
  ArchiveReader reader;
  if (auto st = open_zip(archive, reader); !st) {
    if (is_empty_zip(archive)) return SaveArchiveInfo{};
    return st;
  }
  struct Entry {
    std::string name;
    uint64_t size;
  };
  std::vector<std::string> names;
  std::vector<Entry> files;
  ZipEntryNames read_names(archive);
  for (;;) {
    struct archive_entry* entry = nullptr;
    int r = archive_read_next_header(reader.handle, &entry);
    if (r == ARCHIVE_EOF || r < ARCHIVE_WARN) break;  // the unpacking pass reports an unreadable entry
    Result<std::string> name = read_names.next(reader, entry);
    if (!name) break;  // as above
    names.push_back(*name);
    if (entry_kind(entry).is_file)
      files.push_back({*name, archive_entry_size_is_set(entry) ? static_cast<uint64_t>(archive_entry_size(entry)) : 0});
  }
  SaveArchiveInfo info;
  info.prefix = import_prefix(names);
  std::set<std::string> slots;
  std::set<Parts> folders;
  for (const Entry& f : files) {
    if (std::optional<std::string> slot = slot_of(f.name)) slots.insert(*slot);
    std::optional<Parts> dest = import_destination(f.name, info.prefix);
    if (!dest) continue;
    info.has_saves_file = info.has_saves_file || is_saves_file(*dest);
    info.unpacked_bytes += f.size;
    folders.insert(Parts(dest->begin(), dest->end() - 1));
  }
  info.several_slots = slots.size() > 1;
  info.folders.assign(folders.begin(), folders.end());
  return info;
}

std::optional<uint64_t> free_bytes_at(const fs::path& folder) {
  struct statvfs vfs;
  if (::statvfs(folder.c_str(), &vfs) != 0) return std::nullopt;
  return static_cast<uint64_t>(vfs.f_bavail) * static_cast<uint64_t>(vfs.f_frsize);
}

std::optional<std::string> refuse_import(const SaveArchiveInfo& info, const fs::path& root,
                                         const std::vector<std::string>& slot_parts,
                                         std::optional<uint64_t> free_bytes) {
  if (info.several_slots) return std::string(kSeveralSlotsText);
  // The files are written beside the ones they replace, so all of them must fit.
  if (free_bytes && info.unpacked_bytes > *free_bytes) return std::string(kNoRoomText);
  // Every folder on the way to a destination: a link there is refused (the unpacking never follows one).
  UniqueFd root_fd;
  if (open_dir(root, root_fd)) return std::nullopt;  // the unpacking reports it
  std::vector<Parts> paths{{}};
  paths.insert(paths.end(), info.folders.begin(), info.folders.end());
  for (const Parts& below : paths) {
    Parts parts = concat(slot_parts, below, below.size());
    UniqueFd current;
    if (walk(root_fd.get(), {}, nullptr, current)) return std::nullopt;
    for (size_t i = 0; i < parts.size(); ++i) {
      struct stat st;
      if (::fstatat(current.get(), parts[i].c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) break;  // made when needed
      if (S_ISLNK(st.st_mode))
        return fill(kSlotLinkText, {path_text(root / join_parts(Parts(parts.begin(), parts.begin() + static_cast<std::ptrdiff_t>(i) + 1)))});
      UniqueFd next;
      if (walk(current.get(), {parts[i]}, nullptr, next)) break;  // no folder: the unpacking reports it
      current = std::move(next);
    }
  }
  return std::nullopt;
}

Status unpack_save_archive(const fs::path& archive, const SaveArchiveInfo& info, const fs::path& root,
                           const std::vector<std::string>& slot_parts) {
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
  if (done) {
    unpack.commit();
    return {};
  }
  unpack.roll_back();
  return done;
}

void recover_interrupted_import(const fs::path& root) {
  UniqueFd root_fd;
  if (open_dir(root, root_fd)) return;
  const std::string journal_name(kImportJournalName);
  if (std::optional<std::string> text = read_file_at(root_fd.get(), journal_name.c_str(), kMaxJournalBytes)) {
    // A journal that cannot be read was cut off while it was written: no rename had begun.
    if (std::optional<Journal> journal = parse_journal(*text)) undo(root_fd.get(), *journal);
  }
  (void)::unlinkat(root_fd.get(), journal_name.c_str(), 0);
  for (std::string_view slot : kSlotNames) {
    for (bool modded : {false, true}) {
      UniqueFd dir;
      Parts parts = modded ? Parts{"modded", std::string(slot)} : Parts{std::string(slot)};
      if (!walk(root_fd.get(), parts, nullptr, dir)) sweep(dir.get());
    }
  }
}

}  // namespace aslt
