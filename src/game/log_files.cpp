/*
 * Finds, names, orders and reads the game's log files. list_logs makes each directory entry a
 * LogFileEntry with the reversible text name from log_name_text and a stat time. The sorts order
 * those entries. read_file_tail and read_file_ends read bounded parts of a regular file with
 * pread, and log_text turns a possibly cut tail into text. log_name_bytes inverts log_name_text so
 * a name shown to the page leads back to the file.
 */
#include "game/log_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "config/game_data_dir.h"
#include "util/files.h"
#include "util/utf8.h"

namespace aslt {
namespace {

uint64_t modified_ms_of(const fs::path& path) {
  struct stat st;
  // A failed stat or a time before 1970 gives 0, which the newest-first sorts place last.
  if (::stat(path.c_str(), &st) != 0 || st.st_mtim.tv_sec < 0) return 0;
  // Example: 5 s and 250,000,000 ns give 5000 + 250 = 5250 ms.
  return static_cast<uint64_t>(st.st_mtim.tv_sec) * 1000 + static_cast<uint64_t>(st.st_mtim.tv_nsec) / 1000000;
}

// Reads up to `count` bytes at `offset` (appending to `out`); false on a read error.
bool read_at(int fd, off_t offset, size_t count, std::string& out) {
  size_t start = out.size();
  out.resize(start + count);
  size_t got = 0;
  while (got < count) {
    ssize_t n = ::pread(fd, out.data() + start + got, count - got, offset + static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    // End of file before `count` bytes: the string is shrunk to what arrived, and that still
    // counts as success.
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  out.resize(start + got);
  return true;
}

constexpr char kHex[] = "0123456789abcdef";

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

std::string log_name_text(std::string_view name) {
  if (is_valid_utf8(name)) return std::string(name);
  std::string out;
  for (size_t i = 0; i < name.size();) {
    size_t n = utf8_sequence_length(name, i);
    // Example: bytes 'a', 0xFF, '\' give a\xff\\: 'a' is copied, 0xFF (for which
    // utf8_sequence_length gives 0) becomes hex, and the backslash is doubled so it cannot start
    // an escape.
    if (n > 0 && name[i] != '\\') {
      out.append(name.substr(i, n));
      i += n;
      continue;
    }
    if (name[i] == '\\') {
      out += "\\\\";
    } else {
      unsigned char b = static_cast<unsigned char>(name[i]);
      out += "\\x";
      out += kHex[b >> 4];
      out += kHex[b & 15];
    }
    ++i;
  }
  return out;
}

std::optional<std::string> log_name_bytes(std::string_view text) {
  if (text.find('\\') == std::string_view::npos) return std::string(text);
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out += text[i];
      continue;
    }
    if (i + 1 < text.size() && text[i + 1] == '\\') {
      out += '\\';
      i += 1;
      continue;
    }
    // A backslash must start "\\" or "\x" plus two digits; anything else, including upper-case hex
    // that hex_value rejects, is a text no name gives.
    if (i + 3 >= text.size() || text[i + 1] != 'x') return std::nullopt;
    int hi = hex_value(text[i + 2]), lo = hex_value(text[i + 3]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out += static_cast<char>(hi * 16 + lo);
    i += 3;
  }
  // A name in UTF-8 is written as itself, and a written byte must be one that is no part of a character.
  if (is_valid_utf8(out) || log_name_text(out) != text) return std::nullopt;
  return out;
}

bool is_rotated_log_name(std::string_view name) {
  // Ten is the shortest length that holds both the six-character prefix and the four-character
  // suffix.
  return name.size() >= 10 && name.substr(0, 6) == "godot2" && name.substr(name.size() - 4) == ".log";
}

void sort_newest_first(std::vector<LogFileEntry>& entries) {
  std::stable_sort(entries.begin(), entries.end(),
                   [](const LogFileEntry& a, const LogFileEntry& b) { return a.modified_ms > b.modified_ms; });
}

bool is_run_log_name(std::string_view name) { return name == kCurrentLogName || is_rotated_log_name(name); }

void sort_runs_newest_first(std::vector<LogFileEntry>& entries) {
  std::stable_sort(entries.begin(), entries.end(), [](const LogFileEntry& a, const LogFileEntry& b) {
    if (a.modified_ms != b.modified_ms) return a.modified_ms > b.modified_ms;
    // True only when `a` is another name and `b` is "godot.log", so equal times put "godot.log"
    // after the rest while the order stays a strict weak one.
    return a.name != kCurrentLogName && b.name == kCurrentLogName;
  });
}

std::string log_text(std::string_view bytes, bool cut_from_longer) {
  if (!cut_from_longer) return lossy_utf8(bytes);
  size_t newline = bytes.find('\n');
  if (newline == std::string_view::npos) return lossy_utf8(bytes);
  // Decoding after the cut gives the same text as decoding first: the line feed is a byte of its own in UTF-8.
  std::string out(kLogCutBanner);
  out += '\n';
  out += lossy_utf8(bytes.substr(newline + 1));
  return out;
}

std::optional<fs::path> existing_logs_dir(const std::optional<std::string>& game_path) {
  std::optional<fs::path> data = game_data_dir(game_path);
  if (!data) return std::nullopt;
  fs::path logs = *data / "logs";
  std::error_code ec;
  if (!fs::is_directory(logs, ec)) return std::nullopt;
  return logs;
}

std::vector<LogFileEntry> list_logs(const fs::path& dir, const std::function<bool(std::string_view)>& keep) {
  std::vector<LogFileEntry> out;
  for (const DirEntry& e : list_dir_sorted(dir)) {
    std::string name = log_name_text(e.name);
    if (!keep(name)) continue;
    out.push_back(LogFileEntry{std::move(name), modified_ms_of(e.path), e.path});
  }
  return out;
}

std::optional<FileTail> read_file_tail(const fs::path& path, size_t max_bytes) {
  // Non-blocking, so that a FIFO cannot hold the caller at open; only regular files are read.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  std::optional<FileTail> result;
  struct stat st;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    FileTail tail;
    size_t size = static_cast<size_t>(st.st_size);
    bool ok = true;
    if (size <= max_bytes) {
      // One byte more than allowed tells a file that grew since its size was read: then its tail is taken.
      ok = read_at(fd, 0, max_bytes + 1, tail.bytes);
      if (ok && tail.bytes.size() > max_bytes) {
        ok = ::fstat(fd, &st) == 0;
        size = std::max(static_cast<size_t>(st.st_size), max_bytes + 1);
        tail.cut = true;
      }
    } else {
      tail.cut = true;
    }
    if (ok && tail.cut) {
      tail.bytes.clear();
      // Example: a 600,000-byte file with max_bytes 524,288 is read from offset 75,712.
      ok = read_at(fd, static_cast<off_t>(size - max_bytes), max_bytes, tail.bytes);
    }
    if (ok) result = std::move(tail);
  }
  ::close(fd);
  return result;
}

std::optional<std::string> read_file_ends(const fs::path& path, size_t head_bytes, size_t tail_bytes) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  std::optional<std::string> result;
  struct stat st;
  std::string head, tail;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && read_at(fd, 0, head_bytes + tail_bytes, head)) {
    // A short read means the file ends within both parts; a size no larger than what was read also
    // means the whole file is held.
    if (head.size() < head_bytes + tail_bytes || static_cast<size_t>(st.st_size) <= head.size()) {
      result = std::move(head);  // the whole file
    } else {
      size_t size = static_cast<size_t>(st.st_size);
      head.resize(head_bytes);
      size_t last_feed = head.rfind('\n');
      // The head keeps only whole lines; with no line feed in it, it becomes empty.
      head.resize(last_feed == std::string::npos ? 0 : last_feed + 1);
      if (read_at(fd, static_cast<off_t>(size - tail_bytes), tail_bytes, tail)) {
        size_t first_feed = tail.find('\n');
        // The tail drops its first, partial line, or all of itself when it holds no line feed.
        tail.erase(0, first_feed == std::string::npos ? tail.size() : first_feed + 1);
        result = head + "\n" + tail;
      }
    }
  }
  ::close(fd);
  return result;
}

std::string read_log_file(const fs::path& path) {
  std::optional<FileTail> tail = read_file_tail(path, kLogTextLimit);
  // A missing, unreadable or non-regular file gives "".
  if (!tail) return "";
  return log_text(tail->bytes, tail->cut);
}

}  // namespace aslt
