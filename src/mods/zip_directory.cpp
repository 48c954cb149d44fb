/*
 * Finds a ZIP file's end record (or its ZIP64 record), reads the central directory it describes,
 * and answers questions about entries by their position in local-header order. open checks that
 * the path names a regular file and records its size, and every later read goes through read_at,
 * which stays inside that size. load_directory runs at most once per object and caches the sorted,
 * de-duplicated entries that entry_count, stored_name and undecodable_name index into; a failed
 * load is cached too. declares_no_entries needs only the end record.
 */
#include "mods/zip_directory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "util/utf8.h"

namespace aslt {

namespace {

// Fixed length of the end record. The comment after it is at most kMaxComment bytes, the largest
// 16-bit length, so the record lies within the last 22 + 65535 bytes of the file.
constexpr size_t kEndSize = 22;
constexpr size_t kMaxComment = 65535;
constexpr size_t kZip64LocatorSize = 20;
constexpr size_t kZip64EndSize = 56;
constexpr size_t kDirectoryHeaderSize = 46;
constexpr size_t kLocalHeaderSize = 30;
// Bit 11 of the general-purpose flags marks a name as UTF-8.
constexpr uint16_t kUtf8NameFlag = 1u << 11;
// A 32-bit field holding this value keeps its true value in the ZIP64 extra field.
constexpr uint32_t kZip64Marker = 0xFFFFFFFFu;
// Some hundred thousand entries; a larger directory is not read whole (its names are then not known for certain).
constexpr uint64_t kMaxDirectoryBytes = 64u << 20;

// Reads `bytes` bytes at `at` as a little-endian unsigned number, with no bounds check, so the
// caller must have checked the range. The bytes 0x34 0x12 give 0x1234.
uint64_t le(const std::string& b, size_t at, int bytes) {
  uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + static_cast<size_t>(i)]);
  return v;
}

bool has_signature(const std::string& b, size_t at, const char* signature) {
  return at + 4 <= b.size() && b.compare(at, 4, signature, 4) == 0;
}

}  // namespace

std::optional<ZipFile> ZipFile::open(const fs::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  ZipFile file;
  file.fd_ = UniqueFd(fd);
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  file.file_size_ = static_cast<uint64_t>(st.st_size);
  return file;
}

// Never returns a short read. The whole range must lie inside the size seen at open, and a
// zero-byte read, as when the file has shrunk, fails.
bool ZipFile::read_at(uint64_t offset, size_t size, std::string& out) const {
  if (offset > file_size_ || size > file_size_ - offset) return false;
  out.resize(size);
  size_t done = 0;
  while (done < size) {
    ssize_t n = ::pread(fd_.get(), out.data() + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

std::optional<ZipFile::End> ZipFile::read_end() const {
  if (file_size_ < kEndSize) return std::nullopt;
  // Only the last 22 + 65535 bytes are read, or the whole file when it is smaller.
  uint64_t from = file_size_ > kEndSize + kMaxComment ? file_size_ - kEndSize - kMaxComment : 0;
  std::string tail;
  if (!read_at(from, static_cast<size_t>(file_size_ - from), tail)) return std::nullopt;
  // Scans backwards from the last offset at which a whole record fits, so the signature nearest
  // the end of the file is the one taken.
  for (size_t at = tail.size() - kEndSize + 1; at-- > 0;) {
    if (!has_signature(tail, at, "PK\x05\x06")) continue;
    End end{le(tail, at + 10, 2), le(tail, at + 12, 4), le(tail, at + 16, 4), from + at};
    // A ZIP64 archive keeps the true figures in its own end record, found through the locator before this one.
    if (at >= kZip64LocatorSize && has_signature(tail, at - kZip64LocatorSize, "PK\x06\x07")) {
      uint64_t locator = from + at - kZip64LocatorSize;
      uint64_t stored = le(tail, at - kZip64LocatorSize + 8, 8);
      std::string record;
      // The offset stored in the locator is tried first. If no ZIP64 record lies there, as when
      // data in front of the archive moves offsets, the 56 bytes just before the locator are
      // tried.
      for (uint64_t candidate : {stored, locator >= kZip64EndSize ? locator - kZip64EndSize : stored}) {
        if (!read_at(candidate, kZip64EndSize, record) || !has_signature(record, 0, "PK\x06\x06")) continue;
        return End{le(record, 32, 8), le(record, 40, 8), le(record, 48, 8), candidate};
      }
      return std::nullopt;
    }
    return end;
  }
  return std::nullopt;
}

bool ZipFile::declares_no_entries() const {
  auto end = read_end();
  return end && end->entries == 0;
}

bool ZipFile::load_directory() {
  // A second call does not retry; it reports the outcome of the first call.
  if (loaded_) return entries_.has_value();
  loaded_ = true;
  auto end = read_end();
  // The directory must end where the record starts, so it can be no larger than the record's
  // offset.
  if (!end || end->directory_size > end->record || end->directory_size > kMaxDirectoryBytes) return false;
  // Data in front of the archive (a self-extractor) moves every offset by the same amount.
  uint64_t start = end->record - end->directory_size;
  // Example: 100 bytes in front of the archive, a stored offset of 5000, the record at 5600 and a
  // size of 500 give start 5100 and shift 100, so an entry stored at 0 is read at 100.
  uint64_t shift = start - end->directory_offset;
  std::string dir;
  if (!read_at(start, static_cast<size_t>(end->directory_size), dir)) return false;
  std::vector<Entry> entries;
  for (size_t at = 0; at + kDirectoryHeaderSize <= dir.size();) {
    if (!has_signature(dir, at, "PK\x01\x02")) return false;
    size_t name_length = le(dir, at + 28, 2), extra_length = le(dir, at + 30, 2), comment = le(dir, at + 32, 2);
    size_t next = at + kDirectoryHeaderSize + name_length + extra_length + comment;
    if (next > dir.size()) return false;
    Entry e{le(dir, at + 42, 4), le(dir, at + 24, 4), dir.substr(at + kDirectoryHeaderSize, name_length),
            (le(dir, at + 8, 2) & kUtf8NameFlag) != 0};
    // The ZIP64 extra field holds, in this order, each of these that the header marks as too large for it.
    bool size_in_extra = e.size == kZip64Marker, compressed_in_extra = le(dir, at + 20, 4) == kZip64Marker,
         offset_in_extra = e.local_header == kZip64Marker;
    for (size_t x = at + kDirectoryHeaderSize + name_length, x_end = x + extra_length; x + 4 <= x_end;) {
      size_t id = le(dir, x, 2), length = le(dir, x + 2, 2);
      // A field that runs past the extra area ends the scan, and the values taken so far are kept.
      if (x + 4 + length > x_end) break;
      if (id == 1) {
        size_t field = x + 4, field_end = field + length;
        auto take = [&](bool present, uint64_t& into) {
          if (!present) return;
          if (field + 8 <= field_end) into = le(dir, field, 8);
          // When the 8 bytes are missing, this value and every later one keep what the header
          // gave.
          field += 8;
        };
        uint64_t ignored = 0;
        take(size_in_extra, e.size);
        take(compressed_in_extra, ignored);
        take(offset_in_extra, e.local_header);
      }
      x += 4 + length;
    }
    e.local_header += shift;
    entries.push_back(e);
    at = next;
  }
  // A directory whose header count differs from the end record's count is rejected as a whole.
  if (entries.size() != end->entries) return false;
  // The reader goes through the entries by their local headers' offsets, one entry per offset.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const Entry& a, const Entry& b) { return a.local_header < b.local_header; });
  // Of entries with equal offsets only the first in directory order is kept, because stable_sort
  // preserved that order.
  entries.erase(std::unique(entries.begin(), entries.end(),
                            [](const Entry& a, const Entry& b) { return a.local_header == b.local_header; }),
                entries.end());
  entries_ = std::move(entries);
  return true;
}

std::optional<size_t> ZipFile::entry_count() {
  if (!load_directory()) return std::nullopt;
  return entries_->size();
}

std::optional<ZipFile::StoredName> ZipFile::stored_name(size_t n) {
  if (!load_directory() || n >= entries_->size()) return std::nullopt;
  const Entry& e = (*entries_)[n];
  return StoredName{e.name, e.marked_utf8};
}

// Takes the name from the entry's local header, not from the central directory. It is returned
// only when that header marks it UTF-8 and the bytes are not valid UTF-8. A known size that
// differs from the directory's size gives nothing, since the position may then belong to another
// entry.
std::optional<std::string> ZipFile::undecodable_name(size_t n, int64_t size) {
  if (!load_directory() || n >= entries_->size()) return std::nullopt;
  const Entry& e = (*entries_)[n];
  if (size >= 0 && static_cast<uint64_t>(size) != e.size) return std::nullopt;
  std::string header, name;
  if (!read_at(e.local_header, kLocalHeaderSize, header) || !has_signature(header, 0, "PK\x03\x04")) return std::nullopt;
  if (!(le(header, 6, 2) & kUtf8NameFlag)) return std::nullopt;
  if (!read_at(e.local_header + kLocalHeaderSize, le(header, 26, 2), name) || is_valid_utf8(name)) return std::nullopt;
  return name;
}

}  // namespace aslt
