/*
 * Parses a ZIP archive's raw bytes. It starts at the end-of-central-directory record, walks each
 * central-directory record, and follows each one to the local header it points to. Separately, it
 * reads entries back through libarchive. le and extra_ids index with at(), so an offset beyond the
 * bytes throws std::out_of_range instead of reading past them.
 */
#include "fakes/zip_headers.h"

#include <archive.h>
#include <archive_entry.h>

#include "util/utf8_locale.h"

namespace aslt::testing {
namespace {

// Bytes are combined from the highest address down; the bytes 0x34 0x12 at `at` give 0x1234.
uint32_t le(const std::string& b, size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b.at(at + static_cast<size_t>(i)));
  return v;
}

std::vector<uint16_t> extra_ids(const std::string& b, size_t at, size_t length) {
  std::vector<uint16_t> ids;
  // Each extra field is a two-byte id, a two-byte data length and that many data bytes; the loop
  // ends once fewer than four bytes of the block remain.
  for (size_t p = at; p + 4 <= at + length;) {
    ids.push_back(static_cast<uint16_t>(le(b, p, 2)));
    p += 4 + le(b, p + 2, 2);
  }
  return ids;
}

}  // namespace

std::vector<ZipHeader> read_zip_headers(const std::string& b) {
  std::vector<ZipHeader> out;
  // The search runs from the back, where the end record sits; 22 is its fixed length without a
  // comment.
  size_t end = b.rfind(std::string("PK\x05\x06", 4));
  if (end == std::string::npos || end + 22 > b.size()) return out;
  // Offset 10 of the end record holds the total number of entries, and offset 16 holds the central
  // directory's starting offset.
  size_t count = le(b, end + 10, 2);
  size_t at = le(b, end + 16, 4);
  for (size_t i = 0; i < count; ++i) {
    ZipHeader h;
    h.version_needed = static_cast<uint16_t>(le(b, at + 6, 2));
    h.flags = static_cast<uint16_t>(le(b, at + 8, 2));
    h.method = static_cast<uint16_t>(le(b, at + 10, 2));
    h.time = static_cast<uint16_t>(le(b, at + 12, 2));
    h.date = static_cast<uint16_t>(le(b, at + 14, 2));
    h.size = le(b, at + 24, 4);
    size_t name_len = le(b, at + 28, 2), extra_len = le(b, at + 30, 2), comment_len = le(b, at + 32, 2);
    // The top 16 bits of the external attributes carry the Unix mode; 0x81A40000 gives 0x81A4, a
    // regular file with permissions 0644.
    h.unix_mode = le(b, at + 38, 4) >> 16;
    size_t local = le(b, at + 42, 4);
    h.name = b.substr(at + 46, name_len);
    h.extra_ids = extra_ids(b, at + 46 + name_len, extra_len);
    h.local_version_needed = static_cast<uint16_t>(le(b, local + 4, 2));
    h.local_time = static_cast<uint16_t>(le(b, local + 10, 2));
    h.local_date = static_cast<uint16_t>(le(b, local + 12, 2));
    // In the local header, the name length sits at offset 26 and the extra length at 28. The name
    // starts at 30, so the extra block begins right after the name.
    h.local_extra_ids = extra_ids(b, local + 30 + le(b, local + 26, 2), le(b, local + 28, 2));
    out.push_back(h);
    // The next central record starts after the fixed 46 bytes plus the name, the extra block and
    // the comment.
    at += 46 + name_len + extra_len + comment_len;
  }
  return out;
}

std::vector<std::pair<std::string, std::string>> read_zip_entries(const std::string& path) {
  std::vector<std::pair<std::string, std::string>> out;
  // The Utf8LocaleScope lives until the function returns, so it covers every name conversion
  // below.
  Utf8LocaleScope utf8;
  struct archive* a = archive_read_new();
  archive_read_support_format_zip(a);
  if (archive_read_open_filename(a, path.c_str(), 1 << 16) == ARCHIVE_OK) {
    struct archive_entry* e = nullptr;
    // ARCHIVE_WARN still delivers a usable header, so reading goes on; end of archive or an error
    // stops the loop.
    for (int r; (r = archive_read_next_header(a, &e)) == ARCHIVE_OK || r == ARCHIVE_WARN;) {
      const char* name = archive_entry_pathname_utf8(e);
      std::string content;
      char buf[8192];
      // Data is read in 8 KiB chunks until archive_read_data returns 0 at the end or a negative
      // error, so a failed read keeps the part already read.
      for (la_ssize_t n; (n = archive_read_data(a, buf, sizeof buf)) > 0;) content.append(buf, static_cast<size_t>(n));
      // A name that libarchive cannot give in UTF-8 becomes the empty string.
      out.emplace_back(name ? name : "", content);
    }
  }
  // The handle is freed whether or not the open succeeded.
  archive_read_free(a);
  return out;
}

}  // namespace aslt::testing
