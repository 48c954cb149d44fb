#include "saves/progress.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <iterator>
#include <utility>
#include <vector>

#include "util/files.h"
#include "util/json.h"
#include "util/safe_write.h"

namespace aslt {
namespace {

// The same names as the page's zh-CN table under save.char.
constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kCharacters{{
    {"CHARACTER.WARDEN", "守望者"},
    {"CHARACTER.SHADE", "暗影"},
    {"CHARACTER.MONARCH", "君主"},
    {"CHARACTER.BONECALLER", "唤骨者"},
    {"CHARACTER.AUTOMATON", "机偶"},
    {"CHARACTER.ORACLE", "先知"},
}};

// The clock is read once per this many parser events.
constexpr size_t kEventsPerClockRead = 4096;

// A character record as it is read: the last value of each key counts.
struct CharacterFields {
  std::optional<std::string> id;
  CharacterStat stat;
};

// Builds the summary from the parser's events without keeping the document. Depth 1 is the top-level object's
// members, depth 2 the elements of its arrays, depth 3 the members of a character record.
class ProgressSax {
 public:
  explicit ProgressSax(const ProgressLimits& limits)
      : limits_(limits), deadline_(std::chrono::steady_clock::now() + limits.time_budget) {}

  std::optional<ProgressSummary> result() && {
    if (failed_) return std::nullopt;
    return std::move(summary_);
  }

  bool null() { return scalar(std::nullopt); }
  bool boolean(bool) { return scalar(std::nullopt); }
  bool number_integer(json::number_integer_t v) {
    return scalar(v >= 0 ? std::optional<uint64_t>(static_cast<uint64_t>(v)) : std::nullopt);
  }
  bool number_unsigned(json::number_unsigned_t v) { return scalar(v); }
  bool number_float(json::number_float_t, const std::string&) { return scalar(std::nullopt); }
  bool binary(json::binary_t&) { return scalar(std::nullopt); }
  bool string(std::string& v) {
    if (!tick()) return false;
    element_starts();
    top_member_starts(false);
    if (depth_ == 1 && top_is_object_ && key_ == "unique_id") summary_.unique_id = v;
    if (in_character() && key_ == "id") character_.id = std::move(v);
    else character_member(std::nullopt);
    return true;
  }
  bool start_object(std::size_t) { return open(true); }
  bool end_object() { return close(); }
  bool start_array(std::size_t) { return open(false); }
  bool end_array() { return close(); }
  bool key(std::string& k) {
    if (!tick()) return false;
    if (depth_ == 1 || in_character()) key_ = std::move(k);
    return true;
  }
  template <class Exception>
  bool parse_error(std::size_t, const std::string&, const Exception&) {
    failed_ = true;
    return false;
  }

 private:
  bool in_character() const { return depth_ == 3 && top_is_object_ && reading_characters_ && character_open_; }

  bool tick() {
    if (++events_ % kEventsPerClockRead == 0 && std::chrono::steady_clock::now() > deadline_) {
      failed_ = true;
      return false;
    }
    return true;
  }

  // A value at depth 2 is one element of a top-level array member.
  void element_starts() {
    if (depth_ != 2 || !top_is_object_) return;
    if (array_key_ == "discovered_cards") ++summary_.discovered_cards;
    else if (array_key_ == "discovered_relics") ++summary_.discovered_relics;
    else if (array_key_ == "epochs") ++summary_.epochs;
  }

  // A value at depth 1 replaces what an earlier member of the same key gave.
  void top_member_starts(bool is_array) {
    if (depth_ != 1 || !top_is_object_) return;
    if (key_ == "total_playtime") summary_.total_playtime = 0;
    else if (key_ == "floors_climbed") summary_.floors_climbed = 0;
    else if (key_ == "current_score") summary_.current_score = 0;
    else if (key_ == "total_unlocks") summary_.total_unlocks = 0;
    else if (key_ == "discovered_cards") summary_.discovered_cards = 0;
    else if (key_ == "discovered_relics") summary_.discovered_relics = 0;
    else if (key_ == "epochs") summary_.epochs = 0;
    else if (key_ == "character_stats") summary_.characters.clear();
    else if (key_ == "unique_id") summary_.unique_id.clear();
    array_key_ = is_array ? key_ : std::string();
    reading_characters_ = is_array && key_ == "character_stats";
  }

  // A member of a character record: a number field takes the value (0 for anything but a non-negative integer);
  // "id" holding anything but a text has no id.
  void character_member(std::optional<uint64_t> n) {
    if (!in_character()) return;
    uint64_t v = n.value_or(0);
    CharacterStat& c = character_.stat;
    if (key_ == "id") character_.id.reset();
    else if (key_ == "total_wins") c.wins = v;
    else if (key_ == "total_losses") c.losses = v;
    else if (key_ == "max_ascension") c.max_ascension = v;
    else if (key_ == "playtime") c.playtime = v;
    else if (key_ == "best_win_streak") c.best_streak = v;
  }

  bool scalar(std::optional<uint64_t> n) {
    if (!tick()) return false;
    element_starts();
    top_member_starts(false);
    if (depth_ == 1 && top_is_object_) {
      uint64_t v = n.value_or(0);
      if (key_ == "total_playtime") summary_.total_playtime = v;
      else if (key_ == "floors_climbed") summary_.floors_climbed = v;
      else if (key_ == "current_score") summary_.current_score = v;
      else if (key_ == "total_unlocks") summary_.total_unlocks = v;
    }
    character_member(n);
    return true;
  }

  bool open(bool is_object) {
    if (!tick()) return false;
    if (depth_ + 1 > limits_.max_depth) {
      failed_ = true;
      return false;
    }
    if (depth_ == 0) top_is_object_ = is_object;
    element_starts();
    top_member_starts(!is_object);
    character_member(std::nullopt);
    ++depth_;
    if (depth_ == 3 && reading_characters_ && is_object) {
      character_open_ = true;
      character_ = CharacterFields{};
    }
    return true;
  }

  bool close() {
    if (!tick()) return false;
    if (depth_ == 3 && character_open_) {
      finish_character();
      character_open_ = false;
    }
    --depth_;
    if (depth_ == 1) {
      array_key_.clear();
      reading_characters_ = false;
    }
    return true;
  }

  void finish_character() {
    CharacterFields& f = character_;
    if (!f.id || (f.stat.wins == 0 && f.stat.losses == 0)) return;
    if (summary_.characters.size() >= limits_.max_characters) return;
    f.stat.name = character_name(*f.id);
    f.stat.id = std::move(*f.id);
    summary_.characters.push_back(std::move(f.stat));
  }

  ProgressLimits limits_;
  std::chrono::steady_clock::time_point deadline_;
  size_t events_ = 0;
  bool failed_ = false;
  size_t depth_ = 0;
  bool top_is_object_ = false;
  std::string key_;        // the key of the member being read at depth 1 or in a character record
  std::string array_key_;  // the top-level array member whose elements are read
  bool reading_characters_ = false;
  bool character_open_ = false;
  CharacterFields character_;
  ProgressSummary summary_;
};

// The library drops one leading byte-order mark itself; only white space may follow the value, comments are no
// JSON.
template <typename Iterator>
std::optional<ProgressSummary> run_parser(Iterator first, Iterator last, const ProgressLimits& limits) {
  ProgressSax sax(limits);
  if (!json::sax_parse(first, last, &sax, json::input_format_t::json, true, false)) return std::nullopt;
  return std::move(sax).result();
}

// The bytes of a file read in pieces, at most `limit` of them: the parser's input without the whole file in memory.
class BoundedFileBytes {
 public:
  BoundedFileBytes(int fd, size_t limit) : fd_(fd), limit_(limit) {}
  bool over_limit() const { return over_; }
  bool failed() const { return failed_; }

  // The next byte, or nothing at the end (or at a read error, or past the limit).
  std::optional<char> next() {
    if (pos_ == len_ && !refill()) return std::nullopt;
    return buffer_[pos_++];
  }

  class iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;
    iterator() = default;
    explicit iterator(BoundedFileBytes* source) : source_(source) { advance(); }
    const char& operator*() const { return current_; }
    iterator& operator++() {
      advance();
      return *this;
    }
    void operator++(int) { advance(); }
    bool operator==(const iterator& other) const { return source_ == other.source_; }

   private:
    void advance() {
      std::optional<char> c = source_ ? source_->next() : std::nullopt;
      if (c) current_ = *c;
      else source_ = nullptr;
    }
    BoundedFileBytes* source_ = nullptr;
    char current_ = 0;
  };

 private:
  bool refill() {
    for (;;) {
      ssize_t n = ::read(fd_, buffer_.data(), buffer_.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) failed_ = true;
      if (n <= 0) return false;
      total_ += static_cast<size_t>(n);
      if (total_ > limit_) {
        over_ = true;
        return false;
      }
      pos_ = 0;
      len_ = static_cast<size_t>(n);
      return true;
    }
  }

  int fd_;
  size_t limit_;
  std::array<char, 64 * 1024> buffer_{};
  size_t pos_ = 0, len_ = 0, total_ = 0;
  bool over_ = false, failed_ = false;
};

}  // namespace

std::string character_name(std::string_view id) {
  for (const auto& [known, name] : kCharacters)
    if (id == known) return std::string(name);
  size_t dot = id.rfind('.');
  return std::string(dot == std::string_view::npos ? id : id.substr(dot + 1));
}

std::optional<ProgressSummary> summarize_progress(std::string_view text, const ProgressLimits& limits) {
  return run_parser(text.begin(), text.end(), limits);
}

std::optional<ProgressSummary> read_progress_summary(const std::filesystem::path& path, const ProgressLimits& limits) {
  if (has_nul(path)) return std::nullopt;
  // Non-blocking, so that a FIFO cannot hold the scan at open; only a regular file is read.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  UniqueFd file(fd);
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_size) > kMaxProgressBytes)
    return std::nullopt;
  BoundedFileBytes bytes(fd, kMaxProgressBytes);
  std::optional<ProgressSummary> summary =
      run_parser(BoundedFileBytes::iterator(&bytes), BoundedFileBytes::iterator(), limits);
  if (bytes.over_limit() || bytes.failed()) return std::nullopt;
  return summary;
}

}  // namespace aslt
