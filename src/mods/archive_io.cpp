/*
 * Shared parts of the libarchive-based installer: an owning reader handle, sorting entries into
 * link, folder, regular file or other, counting and reporting skipped entries, and streaming an
 * entry's data into a file opened under a folder descriptor. extract_7z uses them for each header
 * in turn. It classifies the entry, counts why it is skipped, notes folder paths, and writes each
 * file entry flat into dest under its sequence number, so no folders are made yet. Error texts
 * come from the reader or the system.
 */
#include "mods/archive_io.h"

#include <sys/stat.h>

#include <cstdio>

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
  auto type = archive_entry_filetype(entry);
  // A hard link counts as a link whatever its file type, and the early return leaves is_dir and
  // is_file false, so it is never written as a file.
  kind.is_link = archive_entry_hardlink(entry) != nullptr || archive_entry_symlink(entry) != nullptr || type == AE_IFLNK;
  if (kind.is_link) return kind;
  kind.is_dir = type == AE_IFDIR;
  kind.is_file = type == AE_IFREG;
  return kind;
}

// Only the first matching reason is counted, in the order link, special, unsafe name; a safely
// named folder or file counts nothing, and hard_links is never raised here.
void note_skipped(const EntryKind& kind, bool safe_name, SkippedEntries& skipped) {
  if (kind.is_link)
    ++skipped.links;
  else if (!kind.is_dir && !kind.is_file)
    ++skipped.special;
  else if (!safe_name)
    ++skipped.unsafe_names;
}

std::string skipped_entries_text(const std::string& archive_name, const SkippedEntries& s) {
  if (s.total() == 0) return "";
  std::string why;
  auto add = [&](size_t n, const char* one, const char* many) {
    if (n == 0) return;
    if (!why.empty()) why += ", ";
    // Example: links 2 and unsafe_names 1 give "x: skipped 3 entries (2 symbolic links, 1 name
    // leading outside its folder)".
    why += std::to_string(n) + " " + (n == 1 ? one : many);
  };
  add(s.links, "symbolic link", "symbolic links");
  add(s.hard_links, "hard link whose target is not in the archive", "hard links whose target is not in the archive");
  add(s.special, "device, FIFO or socket", "devices, FIFOs or sockets");
  add(s.unsafe_names, "name leading outside its folder", "names leading outside their folder");
  return archive_name + ": skipped " + std::to_string(s.total()) + (s.total() == 1 ? " entry (" : " entries (") + why +
         ")";
}

void log_skipped_entries(const fs::path& archive, const SkippedEntries& skipped) {
  std::string text = skipped_entries_text(path_text(archive.filename()), skipped);
  if (!text.empty()) std::fprintf(stderr, "[install] %s\n", text.c_str());
}

Status write_entry(struct archive* reader, const EntryKind& kind, int base_dir, const std::vector<std::string>& parts,
                   SubdirCache& folders) {
  if (kind.is_dir) {
    int ignored = -1;
    (void)folders.open(base_dir, parts, ignored);  // a folder entry that fails shows with its files
    return {};
  }
  // Other kinds and an empty path write nothing and succeed.
  if (!kind.is_file || parts.empty()) return {};
  int dir = -1;
  // All parts but the last name the folder that holds the file.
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
    // Each block is written at the offset the reader reports for it, not simply after the previous
    // block.
    if (auto ec = write_all_at(file.get(), buffer, size, offset)) return make_error(ec.message());
  }
}

std::string ExtractedTree::add_file(const std::vector<std::string>& parts) {
  // The stored name is the index of the path just added: the first file is "0", the second "1".
  files.push_back(join_parts(parts));
  return stored_name(files.size() - 1);
}

Error empty_archive_error(const fs::path& archive) { return make_error("压缩包为空: " + path_text(archive.filename())); }

std::string wide_to_utf8(const wchar_t* text) {
  std::string out;
  for (; text && *text; ++text) {
    auto cp = static_cast<char32_t>(*text);
    // Values above U+10FFFF and UTF-16 surrogate values become U+FFFD, the replacement character.
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
    append_utf8(out, cp);
  }
  return out;
}

Result<ExtractedTree> extract_7z(const fs::path& archive, const fs::path& dest) {
  Utf8LocaleScope utf8;
  ArchiveReader reader;
  reader.handle = archive_read_new();
  archive_read_support_format_7zip(reader.handle);
  // The reader is given a block size of 1 << 16, that is 65536 bytes.
  if (archive_read_open_filename(reader.handle, archive.c_str(), 1 << 16) != ARCHIVE_OK)
    return make_error(reader.error_text());
  UniqueFd base;
  if (auto ec = open_dir(dest, base)) return make_error(ec.message());
  ExtractedTree tree;
  for (;;) {
    struct archive_entry* entry = nullptr;
    int r = archive_read_next_header(reader.handle, &entry);
    if (r == ARCHIVE_EOF) return tree;
    // A header that only warns is accepted; codes below ARCHIVE_WARN end the extraction.
    if (r < ARCHIVE_WARN) return make_error(reader.error_text());
    const char* raw = archive_entry_pathname_utf8(entry);
    // When no UTF-8 name is available the raw name is used, and with neither the empty text goes
    // to safe_entry_parts.
    if (raw == nullptr) raw = archive_entry_pathname(entry);
    auto parts = safe_entry_parts(raw ? raw : "");
    EntryKind kind = entry_kind(entry);
    note_skipped(kind, parts.has_value(), tree.skipped);
    // An unsafe name, an empty path or a link writes nothing; an empty path with a safe name goes
    // uncounted.
    if (!parts || parts->empty() || kind.is_link) continue;
    if (kind.is_dir) tree.folders.push_back(join_parts(*parts));
    if (!kind.is_file) continue;
    // Only regular files reach this write; a folder was noted above and a device or FIFO only
    // counted.
    if (auto st = write_entry_data(reader.handle, base.get(), tree.add_file(*parts)); !st) return st;
  }
}

}  // namespace aslt
