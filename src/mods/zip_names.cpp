/*
 * Turns each entry name that the archive reader delivers into UTF-8 text. The central directory,
 * read once through ZipFile, shows which names are marked UTF-8 and which code page the other
 * names use. next must be called once per entry in the reader's order, because its call count is
 * the index into the directory. finish then checks that names taken from the headers lined up with
 * the entries.
 */
#include "mods/zip_names.h"

#include <algorithm>
#include <vector>

#include "util/utf8.h"

namespace aslt {

namespace {

bool is_ascii(const std::string& bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

void ZipEntryNames::read_directory() {
  read_ = true;
  zip_file_ = ZipFile::open(archive_);
  if (!zip_file_) return;
  std::vector<std::string_view> foreign;
  // Stops at the first position stored_name cannot give: the end of the directory, or at once when
  // the directory cannot be loaded.
  for (size_t n = 0;; ++n) {
    std::optional<ZipFile::StoredName> stored = zip_file_->stored_name(n);
    if (!stored) break;
    if (!is_valid_utf8(stored->bytes)) foreign.push_back(stored->bytes);
  }
  if (!foreign.empty()) page_ = detect_code_page(foreign);
}

std::string ZipEntryNames::text_of(const std::string& bytes, std::optional<bool> marked_utf8) const {
  std::string text;
  if (!is_valid_utf8(bytes)) {
    std::optional<std::string> converted = page_ ? code_page_to_utf8(bytes, *page_) : std::nullopt;
    text = converted ? std::move(*converted) : cp437_to_utf8(bytes);
  } else if (page_ && marked_utf8 != true && !is_ascii(bytes) && reads_at_least_as_well(bytes, *page_)) {
    text = code_page_to_utf8(bytes, *page_).value_or(bytes);
  } else {
    text = bytes;
  }
  std::replace(text.begin(), text.end(), '\\', '/');
  return text;
}

Result<std::string> ZipEntryNames::next(ArchiveReader& reader, struct archive_entry* entry) {
  size_t n = index_++;
  if (!read_) read_directory();
  // Names marked UTF-8 arrive as UTF-8 (the reader runs under a UTF-8 locale); unmarked names arrive as stored.
  const char* raw = archive_entry_pathname(entry);
  if (raw == nullptr) raw = archive_entry_pathname_utf8(entry);
  if (raw != nullptr) {
    std::optional<bool> marked;
    std::optional<ZipFile::StoredName> stored = zip_file_ ? zip_file_->stored_name(n) : std::nullopt;
    // The mark is used only when the directory's bytes equal the reader's name, which confirms
    // that both describe the same entry.
    if (stored && stored->bytes == raw) marked = stored->marked_utf8;
    return text_of(raw, marked);
  }
  // Only the text of the first failing name is kept, and finish reports it as well.
  if (!undecodable_) undecodable_ = reader.error_text();
  int64_t size = archive_entry_size_is_set(entry) ? archive_entry_size(entry) : -1;
  std::optional<std::string> stored = zip_file_ ? zip_file_->undecodable_name(n, size) : std::nullopt;
  if (!stored) return make_error(*undecodable_);
  return text_of(*stored, false);
}

Status ZipEntryNames::finish(size_t count) {
  // Without a directory, or with a count that differs from the pass, names taken by position
  // cannot be trusted.
  if (undecodable_ && (!zip_file_ || zip_file_->entry_count() != count)) return make_error(*undecodable_);
  return {};
}

}  // namespace aslt
