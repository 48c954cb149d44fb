// The ZIP branch of the installer: entries are read straight from the archive into the mods folder.
#include <fcntl.h>
#include <unistd.h>

#include <map>
#include <set>

#include "mods/archive_io.h"
#include "mods/folder_ops.h"
#include "mods/install.h"
#include "mods/safe_write.h"
#include "util/files.h"
#include "util/json.h"

namespace aslt {

namespace {

std::string unreadable_zip_text(const std::string& detail) {
  return "无法读取压缩包: " + detail + "\n\n该文件可能已损坏或不是有效的 ZIP 格式。";
}

constexpr const char* kZipHint =
    "\n\nMOD 压缩包应为 .zip 文件，内含 MOD 文件夹，或直接包含以下文件：\n"
    "  • ModName.json (MOD 描述文件)\n"
    "  • ModName.dll (代码 MOD，可选)\n"
    "  • ModName.pck (资源 MOD，可选)";

constexpr auto kManifestLimit = static_cast<int64_t>(kManifestSizeLimit);

struct Entry {
  EntryKind kind;
  std::string name;                               // as stored, "\" turned into "/"
  std::optional<std::vector<std::string>> parts;  // none for a hostile name
  int64_t size = -1;
};

// True when the file ends in a ZIP end-of-central-directory record that counts no entries (libarchive does not
// recognise such an archive at all).
bool zip_declares_no_entries(const fs::path& archive) {
  int fd = ::open(archive.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  UniqueFd file(fd);
  off_t size = ::lseek(fd, 0, SEEK_END);
  if (size < 22) return false;
  off_t from = size > 22 + 65535 ? size - 22 - 65535 : 0;
  std::string tail(static_cast<size_t>(size - from), '\0');
  if (::pread(fd, tail.data(), tail.size(), from) != static_cast<ssize_t>(tail.size())) return false;
  for (size_t at = tail.size() - 22 + 1; at-- > 0;) {
    if (tail.compare(at, 4, "PK\x05\x06") != 0) continue;
    auto u16 = [&](size_t off) {
      return static_cast<unsigned>(static_cast<unsigned char>(tail[at + off])) |
             (static_cast<unsigned>(static_cast<unsigned char>(tail[at + off + 1])) << 8);
    };
    return u16(8) == 0 && u16(10) == 0;
  }
  return false;
}

// first: the messages of the first opening (with the hint when the file itself cannot be opened).
Status open_zip(const fs::path& archive, ArchiveReader& reader, bool first) {
  int fd = ::open(archive.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    std::string text = last_errno().message();
    return make_error(first ? unreadable_zip_text(text) + kZipHint : text);
  }
  ::close(fd);
  reader.handle = archive_read_new();
  archive_read_support_format_zip_seekable(reader.handle);
  if (archive_read_open_filename(reader.handle, archive.c_str(), 1 << 16) != ARCHIVE_OK)
    return make_error(first ? unreadable_zip_text(reader.error_text()) : reader.error_text());
  return {};
}

// Calls visit(entry) for every entry in stored order; visit may read the entry's data.
template <typename Visit>
Status for_each_entry(ArchiveReader& reader, Visit visit) {
  for (;;) {
    struct archive_entry* raw = nullptr;
    int r = archive_read_next_header(reader.handle, &raw);
    if (r == ARCHIVE_EOF) return {};
    if (r < ARCHIVE_WARN) return make_error(reader.error_text());
    Entry entry;
    entry.kind = entry_kind(raw);
    entry.name = zip_entry_name(raw);
    entry.parts = safe_entry_parts(entry.name);
    if (archive_entry_size_is_set(raw)) entry.size = archive_entry_size(raw);
    if (auto st = visit(entry); !st) return st;
  }
}

// Opens the archive again and runs one pass over it.
template <typename Visit>
Status pass(const fs::path& archive, Visit visit) {
  ArchiveReader reader;
  if (auto st = open_zip(archive, reader, false); !st) return st;
  return for_each_entry(reader, [&](const Entry& e) { return visit(reader, e); });
}

// The entry's whole content; nothing when it is larger than the manifest limit.
Result<std::optional<std::string>> read_small_entry(ArchiveReader& reader, int64_t size) {
  if (size > kManifestLimit) return std::optional<std::string>();
  std::string content;
  char buffer[16384];
  for (;;) {
    la_ssize_t n = archive_read_data(reader.handle, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) return make_error(reader.error_text());
    content.append(buffer, static_cast<size_t>(n));
    if (static_cast<int64_t>(content.size()) > kManifestLimit) return std::optional<std::string>();
  }
  return std::optional<std::string>(std::move(content));
}

// JSON (after one byte-order mark) that names both `id` and `name`, of any type.
std::optional<json> manifest_candidate(const std::string& content) {
  auto value = parse_json(strip_bom(content));
  if (!value || !value->is_object() || !value->contains("id") || !value->contains("name")) return std::nullopt;
  return value;
}

bool ends_with(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string ascii_lower(std::string s) {
  for (auto& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// A folder name from the archive, or the archive stem when it is not a safe name.
std::string folder_or_stem(const std::string& name, const fs::path& archive) {
  return is_safe_component(name) ? name : archive_stem(archive);
}

struct Pair {
  std::vector<std::string> prefix;  // the manifest's folder inside the archive
  std::string folder;               // its last component: the mod folder's name
};

// The path of an entry below a pair's prefix, or nothing when the entry lies outside it (or is the prefix itself).
std::optional<std::vector<std::string>> relative_to(const Pair& p, const Entry& e) {
  if (!e.parts || e.parts->size() <= p.prefix.size()) return std::nullopt;
  if (!std::equal(p.prefix.begin(), p.prefix.end(), e.parts->begin())) return std::nullopt;
  return std::vector<std::string>(e.parts->begin() + static_cast<long>(p.prefix.size()), e.parts->end());
}

// Copies the file <dir>/<parts> already written to <dir>/<to_parts>.
Status duplicate_file(int dir, const std::vector<std::string>& from_parts, const std::vector<std::string>& to_parts) {
  UniqueFd from_dir, to_dir, to;
  std::vector<std::string> from_dirs(from_parts.begin(), from_parts.end() - 1);
  std::vector<std::string> to_dirs(to_parts.begin(), to_parts.end() - 1);
  if (auto ec = open_subdir(dir, from_dirs, false, from_dir)) return make_error(ec.message());
  int fd = ::openat(from_dir.get(), from_parts.back().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return make_error(last_errno().message());
  UniqueFd from(fd);
  if (auto ec = open_subdir(dir, to_dirs, true, to_dir)) return make_error(ec.message());
  if (auto ec = create_file_at(to_dir.get(), to_parts.back(), to)) return make_error(ec.message());
  if (auto ec = copy_fd_content(from.get(), to.get())) return make_error(ec.message());
  return {};
}

// Installs every pair: the entries below each prefix go to <mods>/<folder>. The outcome is that of writing the pairs
// one after another in list order, but the archive is read once more in all instead of once per pair: where several
// pairs write the same file, the write that would have come last is the one made. `entries` is the archive's
// entry list from the first pass.
Status install_pairs(const fs::path& archive, const std::vector<Entry>& entries, const std::vector<Pair>& pairs,
                     int mods_dir) {
  for (const auto& p : pairs) {
    UniqueFd ignored;
    (void)open_subdir(mods_dir, {p.folder}, true, ignored);
  }
  auto key_of = [](const Pair& p, const std::vector<std::string>& rel) { return p.folder + "/" + join_parts(rel); };
  std::map<std::string, std::pair<size_t, size_t>> last_write;  // file -> (pair, entry) of its last write
  for (size_t i = 0; i < entries.size(); ++i) {
    if (!entries[i].kind.is_file) continue;
    for (size_t p = 0; p < pairs.size(); ++p)
      if (auto rel = relative_to(pairs[p], entries[i])) {
        auto& slot = last_write[key_of(pairs[p], *rel)];
        slot = std::max(slot, std::make_pair(p, i));
      }
  }
  size_t index = 0;
  SubdirCache folders;
  return pass(archive, [&](ArchiveReader& reader, const Entry& e) -> Status {
    size_t i = index++;
    std::optional<std::vector<std::string>> written;  // the first copy of this entry, relative to mods
    for (size_t p = 0; p < pairs.size(); ++p) {
      auto rel = relative_to(pairs[p], e);
      if (!rel) continue;
      std::vector<std::string> target{pairs[p].folder};
      if (!e.kind.is_file) {
        if (auto w = write_entry(reader.handle, e.kind, mods_dir, target, *rel, folders); !w) return w;
        continue;
      }
      if (last_write[key_of(pairs[p], *rel)] != std::make_pair(p, i)) continue;
      target.insert(target.end(), rel->begin(), rel->end());
      if (written) {
        if (auto w = duplicate_file(mods_dir, *written, target); !w) return w;
      } else {
        std::vector<std::string> folder{pairs[p].folder};
        if (auto w = write_entry(reader.handle, e.kind, mods_dir, folder, *rel, folders); !w) return w;
        written = target;
      }
    }
    return {};
  });
}

}  // namespace

Status install_zip(const fs::path& archive, const fs::path& mods) {
  Utf8LocaleScope utf8;
  std::vector<Pair> pairs;
  bool root_flag = false;
  std::optional<std::string> root_folder;  // from the first root manifest, in the stricter sense
  std::vector<Entry> entries;  // names and kinds only, for the later decisions
  {
    ArchiveReader reader;
    if (auto st = open_zip(archive, reader, true); !st) {
      if (zip_declares_no_entries(archive)) return make_error("压缩包为空: " + path_text(archive.filename()));
      return st;
    }
    auto st = for_each_entry(reader, [&](const Entry& e) -> Status {
      entries.push_back(e);
      if (e.kind.is_dir || !e.kind.is_file || !e.parts || e.parts->empty()) return {};
      bool candidate_name = ends_with(e.name, ".json");
      std::string lower = ascii_lower(e.name);
      bool root_name = e.parts->size() == 1 && e.name.find('/') == std::string::npos && ends_with(lower, ".json") &&
                       !ends_with(lower, ".nexus.json");
      if (!candidate_name && !(root_name && !root_folder)) return {};
      auto content = read_small_entry(reader, e.size);
      if (!content) {
        if (candidate_name) return make_error(content.error());
        return {};
      }
      if (!content->has_value()) return {};
      auto value = manifest_candidate(**content);
      if (!value) return {};
      if (root_name && !root_folder) {
        auto id = value->find("id");
        if (id->is_string()) {
          root_folder = sanitize_folder_name(id->get<std::string>());
        } else {
          std::string stripped = e.name;
          while (ends_with(stripped, ".json")) stripped.resize(stripped.size() - 5);
          root_folder = stripped;
        }
      }
      if (!candidate_name) return {};
      if (e.parts->size() == 1) {
        root_flag = true;
      } else {
        Pair p;
        p.prefix.assign(e.parts->begin(), e.parts->end() - 1);
        p.folder = p.prefix.back();
        pairs.push_back(std::move(p));
      }
      return {};
    });
    if (!st) return st;
  }
  if (entries.empty()) return make_error("压缩包为空: " + path_text(archive.filename()));

  std::error_code ec;
  fs::create_directories(mods, ec);
  UniqueFd mods_dir;
  if (auto oe = open_dir(mods, mods_dir)) return make_error(oe.message());

  if (!pairs.empty()) return install_pairs(archive, entries, pairs, mods_dir.get());

  std::vector<std::string> target;
  if (root_flag) {
    target.push_back(folder_or_stem(root_folder.value_or(archive_stem(archive)), archive));
  } else {
    bool loose_file = false;
    std::set<std::string> tops;
    for (const auto& e : entries) {
      if (!e.parts || e.parts->empty()) continue;
      if (e.kind.is_file && e.parts->size() == 1) loose_file = true;
      if (e.kind.is_file || e.kind.is_dir) tops.insert(e.parts->front());
    }
    if (loose_file || tops.size() != 1) target.push_back(archive_stem(archive));
  }
  if (!target.empty()) {
    UniqueFd ignored;
    (void)open_subdir(mods_dir.get(), target, true, ignored);
  }
  SubdirCache folders;
  return pass(archive, [&](ArchiveReader& reader, const Entry& e) -> Status {
    if (!e.parts || e.parts->empty()) return {};
    return write_entry(reader.handle, e.kind, mods_dir.get(), target, *e.parts, folders);
  });
}

}  // namespace aslt
