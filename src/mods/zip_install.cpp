// The ZIP branch of the installer: entries are read straight from the archive into the mods folder.
#include <fcntl.h>
#include <unistd.h>

#include "mods/archive_io.h"
#include "mods/folder_ops.h"
#include "mods/install_plan.h"
#include "util/files.h"
#include "util/json.h"
#include "util/safe_write.h"

namespace aslt {

std::string unreadable_zip_text(const std::string& detail) {
  return "无法读取压缩包: " + detail + "\n\n该文件可能已损坏或不是有效的 ZIP 格式。";
}

constexpr const char* kZipHint =
    "\n\nMOD 压缩包应为 .zip 文件，内含 MOD 文件夹，或直接包含以下文件：\n"
    "  • ModName.json (MOD 描述文件)\n"
    "  • ModName.dll (代码 MOD，可选)\n"
    "  • ModName.pck (资源 MOD，可选)";

constexpr auto kManifestLimit = static_cast<int64_t>(kManifestSizeLimit);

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

namespace {

// Calls visit(entry, size) for every entry in stored order (size -1 when the archive does not say); visit may read
// the entry's data.
template <typename Visit>
Status for_each_entry(ArchiveReader& reader, Visit visit) {
  for (;;) {
    struct archive_entry* raw = nullptr;
    int r = archive_read_next_header(reader.handle, &raw);
    if (r == ARCHIVE_EOF) return {};
    if (r < ARCHIVE_WARN) return make_error(reader.error_text());
    ZipEntryInfo entry;
    entry.kind = entry_kind(raw);
    entry.name = zip_entry_name(raw);
    entry.parts = safe_entry_parts(entry.name);
    int64_t size = archive_entry_size_is_set(raw) ? archive_entry_size(raw) : -1;
    if (auto st = visit(entry, size); !st) return st;
  }
}

// Opens the archive again and runs one pass over it.
template <typename Visit>
Status pass(const fs::path& archive, Visit visit) {
  ArchiveReader reader;
  if (auto st = open_zip(archive, reader, false); !st) return st;
  return for_each_entry(reader, [&](const ZipEntryInfo& e, int64_t) { return visit(reader, e); });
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

// The entries and manifests of the archive: one pass that reads only the entries that may be manifests.
Status read_entries(ArchiveReader& reader, std::vector<ZipEntryInfo>& entries, std::vector<ZipManifest>& manifests) {
  bool root_manifest_found = false;
  return for_each_entry(reader, [&](const ZipEntryInfo& e, int64_t size) -> Status {
    entries.push_back(e);
    if (!zip_entry_may_be_manifest(e, root_manifest_found)) return {};
    auto content = read_small_entry(reader, size);
    if (!content) {
      if (zip_manifest_read_is_required(e)) return content;
      return {};
    }
    if (!content->has_value()) return {};
    auto value = manifest_candidate(**content);
    if (!value) return {};
    auto id = value->find("id");
    manifests.push_back({entries.size() - 1, id->is_string() ? std::optional(id->get<std::string>()) : std::nullopt});
    if (is_zip_root_manifest_name(e)) root_manifest_found = true;
    return {};
  });
}

}  // namespace

Status install_zip(const fs::path& archive, const fs::path& mods) {
  Utf8LocaleScope utf8;
  std::vector<ZipEntryInfo> entries;  // names and kinds only, for the plan
  std::vector<ZipManifest> manifests;
  {
    ArchiveReader reader;
    if (auto st = open_zip(archive, reader, true); !st) {
      if (zip_declares_no_entries(archive)) return make_error("压缩包为空: " + path_text(archive.filename()));
      return st;
    }
    if (auto st = read_entries(reader, entries, manifests); !st) return st;
  }
  if (entries.empty()) return make_error("压缩包为空: " + path_text(archive.filename()));
  ZipInstallPlan plan = plan_zip_install(entries, manifests, archive_stem(archive));

  std::error_code ec;
  fs::create_directories(mods, ec);
  UniqueFd mods_dir;
  if (auto oe = open_dir(mods, mods_dir)) return make_error(oe.message());
  for (const ModsPath& folder : plan.folders) {
    UniqueFd ignored;
    (void)open_subdir(mods_dir.get(), folder, true, ignored);  // a folder that fails shows with its files
  }
  size_t index = 0;
  SubdirCache folders;
  return pass(archive, [&](ArchiveReader& reader, const ZipEntryInfo& e) -> Status {
    if (index >= plan.entries.size()) return {};
    const std::vector<ModsPath>& targets = plan.entries[index++].targets;
    if (targets.empty()) return {};
    if (e.kind.is_dir) {
      for (const ModsPath& t : targets)
        if (auto w = write_entry(reader.handle, e.kind, mods_dir.get(), {}, t, folders); !w) return w;
      return {};
    }
    // The data is read once; every further target is a copy of the first file written.
    if (auto w = write_entry(reader.handle, e.kind, mods_dir.get(), {}, targets.front(), folders); !w) return w;
    for (size_t t = 1; t < targets.size(); ++t)
      if (auto w = duplicate_file(mods_dir.get(), targets.front(), targets[t]); !w) return w;
    return {};
  });
}

}  // namespace aslt
