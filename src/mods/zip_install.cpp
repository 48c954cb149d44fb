// The ZIP branch of the installer: entries are read straight from the archive into the mods folder.
#include <fcntl.h>
#include <unistd.h>

#include "mods/archive_io.h"
#include "mods/folder_ops.h"
#include "mods/install_plan.h"
#include "mods/zip_directory.h"
#include "mods/zip_names.h"
#include "util/files.h"
#include "util/json.h"
#include "util/safe_write.h"
#include "util/text.h"

namespace aslt {

std::string unreadable_zip_text(const std::string& detail) {
  return "无法读取压缩包: " + detail + "\n\n该文件可能已损坏或不是有效的 ZIP 格式。";
}

std::string zip_data_error_text(struct archive_entry* entry, const std::string& detail) {
  if (!archive_entry_is_data_encrypted(entry)) return detail;
  return "解压 ZIP 失败: " + detail + "\n\n该文件可能已损坏或受密码保护。";
}

constexpr const char* kZipHint =
    "\n\nMOD 压缩包应为 .zip 文件，内含 MOD 文件夹，或直接包含以下文件：\n"
    "  • ModName.json (MOD 描述文件)\n"
    "  • ModName.dll (代码 MOD，可选)\n"
    "  • ModName.pck (资源 MOD，可选)";

constexpr auto kManifestLimit = static_cast<int64_t>(kManifestSizeLimit);

bool zip_declares_no_entries(const fs::path& archive) {
  auto file = ZipFile::open(archive);
  return file && file->declares_no_entries();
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

// Calls visit(entry) for every entry in the reader's order; visit may read the entry's data.
template <typename Visit>
Status for_each_entry(ArchiveReader& reader, Visit visit) {
  for (;;) {
    struct archive_entry* raw = nullptr;
    int r = archive_read_next_header(reader.handle, &raw);
    if (r == ARCHIVE_EOF) return {};
    if (r < ARCHIVE_WARN) return make_error(reader.error_text());
    if (auto st = visit(raw); !st) return st;
  }
}

// Opens the archive again and runs one pass over it, calling visit(reader, entry) for every entry.
template <typename Visit>
Status pass(const fs::path& archive, Visit visit) {
  ArchiveReader reader;
  if (auto st = open_zip(archive, reader, false); !st) return st;
  return for_each_entry(reader, [&](struct archive_entry* raw) { return visit(reader, raw); });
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
Status read_entries(const fs::path& archive, ArchiveReader& reader, std::vector<ZipEntryInfo>& entries,
                    std::vector<ZipManifest>& manifests) {
  bool root_manifest_found = false;
  ZipEntryNames names(archive);
  auto st = for_each_entry(reader, [&](struct archive_entry* raw) -> Status {
    int64_t size = archive_entry_size_is_set(raw) ? archive_entry_size(raw) : -1;
    ZipEntryInfo e;
    e.kind = entry_kind(raw);
    Result<std::string> name = names.next(reader, raw);
    if (!name) return name;
    e.name = std::move(*name);
    e.parts = safe_entry_parts(e.name);
    entries.push_back(e);
    if (!zip_entry_may_be_manifest(e, root_manifest_found)) return {};
    auto content = read_small_entry(reader, size);
    if (!content) {
      if (zip_manifest_read_is_required(e)) return make_error(zip_data_error_text(raw, content.error()));
      return {};
    }
    if (!content->has_value()) return {};
    auto value = manifest_candidate(**content);
    if (!value) return {};
    auto id = value->find("id");
    bool names_mod = is_manifest_value(*value) && !ascii_lower(e.name).ends_with(".nexus.json");
    manifests.push_back(
        {entries.size() - 1, id->is_string() ? std::optional(id->get<std::string>()) : std::nullopt, names_mod});
    if (is_zip_root_manifest_name(e)) root_manifest_found = true;
    return {};
  });
  if (!st) return st;
  return names.finish(entries.size());
}

}  // namespace

Status install_zip(const fs::path& archive, const fs::path& mods, ModFolders& mod_folders) {
  Utf8LocaleScope utf8;
  std::vector<ZipEntryInfo> entries;  // names and kinds only, for the plan
  std::vector<ZipManifest> manifests;
  {
    ArchiveReader reader;
    if (auto st = open_zip(archive, reader, true); !st) {
      if (zip_declares_no_entries(archive)) return empty_archive_error(archive);
      return st;
    }
    if (auto st = read_entries(archive, reader, entries, manifests); !st) return st;
  }
  SkippedEntries skipped;
  for (const ZipEntryInfo& e : entries) note_skipped(e.kind, e.parts.has_value(), skipped);
  log_skipped_entries(archive, skipped);
  ZipInstallPlan plan = plan_zip_install(entries, manifests, archive_stem(archive));
  if (!plan.writes_anything()) return empty_archive_error(archive);

  std::error_code ec;
  fs::create_directories(mods, ec);
  UniqueFd mods_dir;
  if (auto oe = open_dir(mods, mods_dir)) return make_error(oe.message());
  // `mods` is the installation's stage: nothing reaches the mods folder before every entry was read whole.
  SubdirCache folders;
  for (const ModsPath& folder : plan.folders) {
    int ignored = -1;
    (void)folders.open(mods_dir.get(), folder, ignored);  // a folder that fails shows with its files
  }
  size_t index = 0;
  auto written = pass(archive, [&](ArchiveReader& reader, struct archive_entry* raw) -> Status {
    if (index >= plan.entries.size()) return {};
    const std::vector<ModsPath>& targets = plan.entries[index++].targets;
    if (targets.empty()) return {};
    EntryKind kind = entry_kind(raw);
    if (kind.is_dir) {
      for (const ModsPath& t : targets)
        if (auto w = write_entry(reader.handle, kind, mods_dir.get(), t, folders); !w) return w;
      return {};
    }
    // The data is read once; every further target is a copy of the first file written.
    if (auto w = write_entry(reader.handle, kind, mods_dir.get(), targets.front(), folders); !w)
      return make_error(zip_data_error_text(raw, w.error()));
    for (size_t t = 1; t < targets.size(); ++t)
      if (auto w = duplicate_file(mods_dir.get(), targets.front(), targets[t]); !w) return w;
    return {};
  });
  if (!written) return written;
  mod_folders.insert(plan.mod_folders.begin(), plan.mod_folders.end());
  return {};
}

}  // namespace aslt
