#include "mods/archive_io.h"

#include <sys/stat.h>

#include "util/files.h"
#include "util/safe_write.h"
#include "util/utf8.h"

namespace aslt {

ArchiveReader::~ArchiveReader() {
  if (handle) archive_read_free(handle);
}

std::string ArchiveReader::error_text() const {
  const char* text = handle ? archive_error_string(handle) : nullptr;
  return text ? lossy_utf8(text) : std::string("unknown archive error");
}

EntryKind entry_kind(struct archive_entry* entry) {
  EntryKind kind;
  if (archive_entry_hardlink(entry) != nullptr || archive_entry_symlink(entry) != nullptr) return kind;
  auto type = archive_entry_filetype(entry);
  kind.is_dir = type == AE_IFDIR;
  kind.is_file = type == AE_IFREG;
  return kind;
}

Status write_entry(struct archive* reader, const EntryKind& kind, int base_dir, const std::vector<std::string>& parts,
                   SubdirCache& folders) {
  if (kind.is_dir) {
    int ignored = -1;
    (void)folders.open(base_dir, parts, ignored);  // a folder entry that fails shows with its files
    return {};
  }
  if (!kind.is_file || parts.empty()) return {};
  int dir = -1;
  if (auto ec = folders.open(base_dir, std::vector<std::string>(parts.begin(), parts.end() - 1), dir))
    return make_error(ec.message());
  return write_entry_data(reader, dir, parts.back());
}

Status write_entry_data(struct archive* reader, int dir, const std::string& name) {
  UniqueFd file;
  if (auto ec = create_file_at(dir, name, file)) return make_error(ec.message());
  for (;;) {
    const void* buffer = nullptr;
    size_t size = 0;
    la_int64_t offset = 0;
    int r = archive_read_data_block(reader, &buffer, &size, &offset);
    if (r == ARCHIVE_EOF) return {};
    // The readers check an entry's checksum at its end and only warn when it does not match.
    if (r != ARCHIVE_OK) {
      const char* text = archive_error_string(reader);
      return make_error(text ? lossy_utf8(text) : std::string("archive read error"));
    }
    if (auto ec = write_all_at(file.get(), buffer, size, offset)) return make_error(ec.message());
  }
}

std::string ExtractedTree::add_file(const std::vector<std::string>& parts) {
  files.push_back(join_parts(parts));
  return stored_name(files.size() - 1);
}

Error empty_archive_error(const fs::path& archive) { return make_error("压缩包为空: " + path_text(archive.filename())); }

namespace {

// The upper half of code page 437.
constexpr char16_t kCp437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
    0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

}  // namespace

std::string cp437_to_utf8(std::string_view bytes) {
  std::string out;
  for (char c : bytes) {
    auto u = static_cast<unsigned char>(c);
    append_utf8(out, u < 0x80 ? char32_t(u) : char32_t(kCp437High[u - 0x80]));
  }
  return out;
}

std::string wide_to_utf8(const wchar_t* text) {
  std::string out;
  for (; text && *text; ++text) {
    auto cp = static_cast<char32_t>(*text);
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
    append_utf8(out, cp);
  }
  return out;
}

std::string zip_name_text(std::string name) {
  if (!is_valid_utf8(name)) name = cp437_to_utf8(name);
  for (auto& c : name)
    if (c == '\\') c = '/';
  return name;
}

std::optional<std::string> zip_entry_name(struct archive_entry* entry) {
  // Names marked UTF-8 arrive as UTF-8 (the reader runs under a UTF-8 locale); unmarked names arrive as stored.
  const char* raw = archive_entry_pathname(entry);
  if (raw == nullptr) raw = archive_entry_pathname_utf8(entry);
  if (raw == nullptr) return std::nullopt;
  return zip_name_text(raw);
}

Result<ExtractedTree> extract_7z(const fs::path& archive, const fs::path& dest) {
  Utf8LocaleScope utf8;
  ArchiveReader reader;
  reader.handle = archive_read_new();
  archive_read_support_format_7zip(reader.handle);
  if (archive_read_open_filename(reader.handle, archive.c_str(), 1 << 16) != ARCHIVE_OK)
    return make_error(reader.error_text());
  UniqueFd base;
  if (auto ec = open_dir(dest, base)) return make_error(ec.message());
  ExtractedTree tree;
  for (;;) {
    struct archive_entry* entry = nullptr;
    int r = archive_read_next_header(reader.handle, &entry);
    if (r == ARCHIVE_EOF) return tree;
    if (r < ARCHIVE_WARN) return make_error(reader.error_text());
    const char* raw = archive_entry_pathname_utf8(entry);
    if (raw == nullptr) raw = archive_entry_pathname(entry);
    auto parts = safe_entry_parts(raw ? raw : "");
    if (!parts || parts->empty()) continue;
    EntryKind kind = entry_kind(entry);
    if (kind.is_dir) tree.folders.push_back(join_parts(*parts));
    if (!kind.is_file) continue;
    if (auto st = write_entry_data(reader.handle, base.get(), tree.add_file(*parts)); !st) return st;
  }
}

}  // namespace aslt
