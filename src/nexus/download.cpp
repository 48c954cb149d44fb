/*
 * Fetches one remote file into a private per-key folder, retrying, resuming and obeying pause and
 * cancel. The Download class both drives the requests and serves as the reader the transport calls
 * back during each one. on_head, on_chunk and poll only record a verdict and return Stop, and run
 * acts on that verdict after fetch returns. downloaded_, total_ and validator_ last across
 * requests, while the per-request fields are reset by begin_request, which must run before every
 * fetch. download_to_temp claims flags, opens the folder, names and creates the file, checks the
 * transport, and then runs the Download.
 */
#include "nexus/download.h"

#include <unistd.h>

#include <charconv>
#include <deque>
#include <thread>

#include "nexus/download_files.h"
#include "nexus/download_head.h"
#include "nexus/events.h"
#include "nexus/search.h"
#include "util/http.h"
#include "util/safe_write.h"
#include "util/text.h"

namespace aslt {
namespace {

using namespace std::chrono_literals;
using Steady = std::chrono::steady_clock;

// Counts requests, not retries: every path that loops back compares attempt_ with this before
// continuing, so one download makes at most five fetches.
constexpr uint32_t kMaxAttempts = 5;
// Minimum wall-clock gap between progress events; chunks that arrive faster are still written and
// counted, just not reported.
constexpr auto kProgressEvery = 100ms;
// Step of the pause and retry sleeps, so a cancel set during a wait is noticed within about this
// long.
constexpr auto kPausePoll = 200ms;

std::string num(uint64_t n) { return std::to_string(n); }

// How one request ended, as far as the reader saw.
enum class Verdict { None, Cancelled, Fatal, Status, BadRange, Stalled };

// Implements TransferReader so that the callbacks run on the same object whose run loop reads the
// verdict they leave behind.
class Download : public TransferReader {
 public:
  // Holds the environment, key and url by reference and the flags through the shared pointer, so
  // all of them must outlive the object. last_progress_ starts at the current time, so the first
  // progress event comes only after 100 ms.
  Download(const DownloadEnv& env, const std::string& key, const std::string& url, const SharedFlags& flags,
           UniqueFd file, std::filesystem::path path, std::string name)
      : env_(env), key_(key), url_(url), flags_(*flags), file_(std::move(file)), path_(std::move(path)),
        name_(std::move(name)), last_progress_(env.clock.wall()) {}

  // Each pass of the loop is one request, and every exit returns a result; complete() is the only
  // exit that sends the done event.
  DownloadResult run() {
    for (;;) {
      if (!wait_while_paused()) return cancelled();
      ++attempt_;
      // A resume asks from byte downloaded_ and passes the validator taken from the last full
      // reply; a request from zero passes none.
      TransferRequest request{url_, downloaded_, downloaded_ > 0 ? validator_ : std::nullopt};
      if (downloaded_ > 0)
        log(fill("[nexus] download_to_temp: resume attempt {}/{} from byte {}",
                 {num(attempt_), num(kMaxAttempts), num(downloaded_)}));
      // Must come before fetch, because the callbacks read and write the per-request fields it
      // resets.
      begin_request();
      TransferEnd end = env_.transport->fetch(request, *this);

      // A verdict set by a callback takes precedence over how the transport says the transfer
      // ended.
      switch (verdict_) {
        case Verdict::Cancelled: return cancelled();
        case Verdict::Fatal: return fail(fatal_.message, false);
        case Verdict::Status: {
          // A 416 after a resume counts as success only when the known total is already reached,
          // e.g. total 1000 with 1000 bytes written; otherwise it fails without a retry.
          if (status_ == 416) {
            if (total_ && downloaded_ >= *total_) return complete();
            return fail("下载 HTTP 416", false);
          }
          std::string message = "下载 HTTP " + std::to_string(status_);
          // Only 5xx replies are retried; any other non-2xx status ends the download at once.
          if (status_ < 500 || status_ > 599) return fail(message, false);
          if (attempt_ >= kMaxAttempts) return fail(message, true);
          log(fill("[nexus] download_to_temp: HTTP {} (retry in {}s, attempt {}/{})",
                   {std::to_string(status_), num(wait_seconds()), num(attempt_), num(kMaxAttempts)}));
          if (!wait_before_retry()) return cancelled();
          continue;
        }
        // The bytes written so far are dropped and the next pass starts from zero without a wait,
        // but the pass still uses up one of the attempts.
        case Verdict::BadRange: {
          log("[nexus] download_to_temp: 206 with another range (" + bad_range_ + "), restarting from 0");
          // restart_from_zero fills fatal_ when truncation fails, and that message is what is
          // reported.
          if (!restart_from_zero()) return fail(fatal_.message, false);
          if (attempt_ >= kMaxAttempts) return fail("下载中断: 服务器返回的续传范围不符 (" + bad_range_ + ")", true);
          continue;
        }
        // A stall is rewritten as a timeout failure, so it goes through the same failure handling
        // below as a transport error with that code.
        case Verdict::Stalled:
          end = TransferEnd{TransferEnd::Kind::Failed,
                            {28 /* CURLE_OPERATION_TIMEDOUT */, "less than 1 KiB/s for 60 s"}};
          break;
        case Verdict::None: break;
      }

      // head_seen_ tells a request that never got a reply head apart from one cut off mid-body;
      // both retry the same way and differ only in message and log, and retryable mirrors whether
      // the error was transient.
      if (end.kind == TransferEnd::Kind::Failed) {
        const std::string text = without_url_queries(end.error.text);
        const bool transient = is_transient_error(end.error);
        const bool retry = transient && attempt_ < kMaxAttempts;
        if (!head_seen_) {
          if (!retry) return fail("下载请求失败: " + text, transient);
          log(fill("[nexus] download_to_temp: send err (retry in {}s, attempt {}/{}): {}",
                   {num(wait_seconds()), num(attempt_), num(kMaxAttempts), text}));
        } else {
          if (!retry) return fail("下载中断: " + text, transient);
          log(fill("[nexus] download_to_temp: chunk err at byte {} (retry in {}s, attempt {}/{}): {}",
                   {num(downloaded_), num(wait_seconds()), num(attempt_), num(kMaxAttempts), text}));
        }
        if (!wait_before_retry()) return cancelled();
        continue;
      }
      if (end.kind == TransferEnd::Kind::Stopped) return fail("下载中断: stopped", false);  // no reader stops silently

      // A body shorter than a known total is resumed on the next pass from downloaded_; when no
      // total is known, any end without an error counts as complete.
      if (total_ && downloaded_ < *total_) {
        std::string message = "下载不完整: " + num(downloaded_) + "/" + num(*total_);
        if (attempt_ >= kMaxAttempts) return fail(message, true);
        log(fill("[nexus] download_to_temp: short read {}/{} (retry in {}s, attempt {}/{})",
                 {num(downloaded_), num(*total_), num(wait_seconds()), num(attempt_), num(kMaxAttempts)}));
        if (!wait_before_retry()) return cancelled();
        continue;
      }
      return complete();
    }
  }

  // Called once per request before any chunk; decides whether the body that follows may be written
  // from offset downloaded_.
  ReadOn on_head(const TransferHead& head) override {
    head_seen_ = true;
    const long s = head.status;
    if (s < 200 || s > 299) {
      verdict_ = Verdict::Status;
      status_ = s;
      return ReadOn::Stop;
    }
    // A partial reply must start exactly at downloaded_ and, when a total is known, name that same
    // total; e.g. with 4096 bytes kept, "bytes 4096-9999/10000" fits when total_ is 10000 or
    // empty.
    if (s == 206) {
      std::optional<ContentRange> range = parse_content_range(head);
      const bool fits = range && range->first == downloaded_ && (!total_ || range->complete == total_);
      if (!fits) {
        const std::string* v = head_header(head, "content-range");
        bad_range_ = "Content-Range: " + (v ? *v : std::string("none")) + ", expected from byte " + num(downloaded_);
        verdict_ = Verdict::BadRange;
        return ReadOn::Stop;
      }
      // If no total is known yet, the range's complete length is used, and failing that the body
      // length plus the bytes already kept.
      if (!total_) total_ = range->complete;
      if (!total_) {
        if (std::optional<uint64_t> length = exact_length(head)) total_ = *length + downloaded_;
      }
      return ReadOn::Continue;
    }
    // A whole body: from the start again when the range was ignored, and the reference for later ranges.
    if (downloaded_ > 0) {
      log("[nexus] download_to_temp: server ignored Range (returned 200), restarting from 0");
      if (!restart_from_zero()) {
        verdict_ = Verdict::Fatal;
        return ReadOn::Stop;
      }
    }
    // A chunked body leaves total_ empty, so completeness then rests only on the transfer ending
    // without an error.
    total_ = exact_length(head);
    // Replaced on every 200 reply and may be empty, in which case the next resume is sent without
    // a validator.
    validator_ = resume_validator(head);
    return ReadOn::Continue;
  }

  // Writes at offset downloaded_ instead of appending, so the file stays consistent both after a
  // restart from zero and on a resume.
  ReadOn on_chunk(std::string_view data) override {
    if (std::error_code ec = write_all_at(file_.get(), data.data(), data.size(), static_cast<int64_t>(downloaded_))) {
      fatal_ = {"写入失败: " + ec.message(), false};
      verdict_ = Verdict::Fatal;
      return ReadOn::Stop;
    }
    downloaded_ += data.size();
    // request_bytes_ counts only this request, for the stall rule, while downloaded_ counts the
    // whole file.
    request_bytes_ += data.size();
    progress();
    // Cancel is checked after the write, so the chunk just received is kept in the file.
    if (flags_.cancel.load()) {
      verdict_ = Verdict::Cancelled;
      return ReadOn::Stop;
    }
    return ReadOn::Continue;
  }

  // Called by the transport while it waits; accumulates only the unpaused time of the current
  // request.
  ReadOn poll() override {
    if (flags_.cancel.load()) {
      verdict_ = Verdict::Cancelled;
      return ReadOn::Stop;
    }
    const Steady::time_point now = env_.clock.steady();
    // last_poll_ advances even while paused, so time spent paused is never added to active_
    // afterwards.
    const auto passed = now - last_poll_;
    last_poll_ = now;
    if (flags_.pause.load()) return ReadOn::Pause;  // a pause runs no clock
    active_ += std::chrono::duration_cast<Steady::duration>(passed);
    if (stalled()) {
      verdict_ = Verdict::Stalled;
      return ReadOn::Stop;
    }
    return ReadOn::Continue;
  }

 private:
  void log(const std::string& line) const {
    if (env_.log) env_.log(line);
  }

  // Doubles with each attempt: attempt 1 waits 1 s, 2 waits 2 s and 4 waits 8 s. run increments
  // attempt_ before every use, so the shift is never negative.
  uint64_t wait_seconds() const { return uint64_t{1} << (attempt_ - 1); }

  void begin_request() {
    verdict_ = Verdict::None;
    head_seen_ = false;
    request_bytes_ = 0;
    active_ = Steady::duration::zero();
    last_poll_ = env_.clock.steady();
    // The first sample is (0, 0 bytes), so the stall window always has a base to measure from.
    samples_.assign(1, {active_, 0});
  }

  // Less than kStallBytes over the last kStallWindow of unpaused time of this request.
  bool stalled() {
    // A new sample is stored once at least a second of unpaused time has passed since the last
    // one, so polls 0.5 s apart add one about every second.
    if (active_ - samples_.back().first >= 1s) samples_.push_back({active_, request_bytes_});
    // No stall is declared during the first 60 s of unpaused time of a request.
    if (active_ < kStallWindow) return false;
    // Older samples are dropped, keeping the newest one at or before the window's start as the
    // base. E.g. at 75 s with samples at 14, 15 and 16 s, the edge is 15 s and the 15 s sample is
    // the base, and fewer than 60 KiB since it means stalled.
    const auto edge = active_ - kStallWindow;
    while (samples_.size() > 1 && samples_[1].first <= edge) samples_.pop_front();
    return request_bytes_ - samples_.front().second < kStallBytes;
  }

  // Waits in steps of 200 ms while paused; false once cancelled.
  bool wait_while_paused() {
    while (!flags_.cancel.load() && flags_.pause.load()) env_.clock.sleep(kPausePoll);
    // Returns false when cancel is set, including when it was set without any pause.
    return !flags_.cancel.load();
  }

  // Waits 2^(attempt - 1) seconds in steps of 200 ms; false once cancelled.
  bool wait_before_retry() {
    // The deadline comes from the steady clock, so a change to the wall clock neither stretches
    // nor cuts the wait.
    const auto until = env_.clock.steady() + std::chrono::seconds(wait_seconds());
    // Each sleep is the smaller of 200 ms and the time left rounded up to whole milliseconds, e.g.
    // a 1 s wait becomes five 200 ms sleeps.
    for (Steady::time_point now = env_.clock.steady(); now < until; now = env_.clock.steady()) {
      if (flags_.cancel.load()) return false;
      env_.clock.sleep(std::min<std::chrono::milliseconds>(
          kPausePoll, std::chrono::ceil<std::chrono::milliseconds>(until - now)));
    }
    return !flags_.cancel.load();
  }

  bool restart_from_zero() {
    // Truncating the open descriptor keeps the same file and path; on_chunk then writes again from
    // offset 0.
    if (::ftruncate(file_.get(), 0) != 0) {
      fatal_ = {"重置临时文件失败: " + last_errno().message(), false};
      return false;
    }
    downloaded_ = 0;
    // Cleared together with the bytes, since they describe the body being dropped; the next 200
    // reply sets them again.
    total_.reset();
    validator_.reset();
    return true;
  }

  void progress() {
    const WallTime now = env_.clock.wall();
    // If the wall clock is set back, events pause until it passes last_progress_ by 100 ms again.
    if (now < last_progress_ || now - last_progress_ < kProgressEvery) return;
    last_progress_ = now;
    send_event(env_.events, download_progress_event(key_, downloaded_, total_, name_));
  }

  // Sent regardless of the throttle, with total_ possibly empty when the length was never known.
  DownloadResult complete() {
    send_event(env_.events, download_done_event(key_, downloaded_, total_, name_));
    return DownloadResult{path_, {}};
  }

  // Cancellation is reported as a non-retryable failure whose message is kCancelledText, so
  // callers can tell it apart by comparing the text.
  DownloadResult cancelled() const { return fail(kCancelledText, false); }
  static DownloadResult fail(std::string message, bool retryable) {
    return DownloadResult{std::nullopt, {std::move(message), retryable}};
  }

  const DownloadEnv& env_;
  const std::string& key_;
  const std::string& url_;
  // Read by the callbacks and the waits; the shared pointer that owns it is kept alive by
  // download_to_temp for the whole run.
  DownloadFlags& flags_;
  UniqueFd file_;
  std::filesystem::path path_;
  std::string name_;

  // Bytes in the file so far, kept across requests; it is both the next write offset and the next
  // range start.
  uint64_t downloaded_ = 0;
  std::optional<uint64_t> total_;
  std::optional<std::string> validator_;
  // Requests made so far, incremented at the top of each loop pass.
  uint32_t attempt_ = 0;
  WallTime last_progress_;

  // The current request.
  Verdict verdict_ = Verdict::None;
  long status_ = 0;
  // Filled by a failed write in on_chunk or by restart_from_zero; run reports it when the verdict
  // is Fatal.
  DownloadFailure fatal_;
  std::string bad_range_;
  bool head_seen_ = false;
  uint64_t request_bytes_ = 0;
  // Unpaused time of the current request, summed from the intervals between polls.
  Steady::duration active_{};
  Steady::time_point last_poll_;
  std::deque<std::pair<Steady::duration, uint64_t>> samples_;  // (unpaused time, bytes) about a second apart
};

}  // namespace

// Wall time for progress and names, steady time for waits and stalls, and an ordinary thread
// sleep.
DownloadClock real_download_clock() {
  return DownloadClock{[] { return std::chrono::system_clock::now(); }, [] { return Steady::now(); },
                       [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); }};
}

DownloadEnv real_download_env(const CommandContext& ctx) {
  // A single transport is made on first use and shared by every environment built after it.
  static const std::shared_ptr<DownloadTransport> transport = make_curl_transport();
  DownloadEnv env;
  env.events = ctx.events;
  env.transport = transport;
  env.log = log_to_stderr;
  env.cache_dir = download_cache_dir();
  env.flags_registry = &active_downloads();
  return env;
}

DownloadResult download_to_temp(const DownloadEnv& env, const std::string& instance_key, const std::string& url,
                                const std::string& file_name, SharedFlags flags) {
  std::optional<DownloadFlagsClaim> claim;
  // Without caller flags, the key is claimed in the registry, and a key that already has a job
  // leaves the claim with null flags, which ends the call here. Without a registry, the flags are
  // fresh ones that no one else can set. The claim is released when this function returns, after
  // run.
  if (!flags) {
    if (env.flags_registry) claim.emplace(*env.flags_registry, instance_key);
    flags = claim ? claim->flags() : std::make_shared<DownloadFlags>();
    if (!flags) return DownloadResult{std::nullopt, {"已有同一 mod 的下载在进行中", false}};
  }
  if (!env.cache_dir) return DownloadResult{std::nullopt, {"创建临时目录失败: 找不到缓存目录", false}};
  Result<DownloadFolder> folder = open_download_folder(*env.cache_dir, instance_key);
  if (!folder.ok()) return DownloadResult{std::nullopt, {"创建临时目录失败: " + folder.error(), false}};
  // Seconds since the epoch name the file when the given name cleans to nothing.
  const auto unix_seconds =
      std::chrono::duration_cast<std::chrono::seconds>(env.clock.wall().time_since_epoch()).count();
  std::string name = clean_download_name(file_name, unix_seconds);
  // Checked before the file is created, so a missing or unready transport leaves no empty file
  // behind.
  if (!env.transport) return DownloadResult{std::nullopt, {"HTTP 客户端失败: no transport", false}};
  if (Status ready = env.transport->ready(); !ready.ok())
    return DownloadResult{std::nullopt, {"HTTP 客户端失败: " + ready.error(), false}};
  UniqueFd file;
  if (std::error_code ec = create_file_at(folder->fd.get(), name, file))
    return DownloadResult{std::nullopt, {"创建文件失败: " + ec.message(), false}};
  // The CDN's addresses hold the file's name as uploaded (blanks, letters beyond ASCII), which libcurl refuses.
  const std::string address = encode_url_for_request(url);
  // address, instance_key and flags all live until run returns, which covers the references the
  // Download holds.
  Download download(env, instance_key, address, flags, std::move(file), folder->path / name, name);
  return download.run();
}

std::string without_url_queries(const std::string& text) {
  const std::string lower = ascii_lower(text);
  auto ends_address = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\'' || c == '"'; };
  std::string out;
  size_t i = 0;
  for (;;) {
    // Takes the earlier of the two schemes; npos from a missing one always loses to a position
    // that was found.
    size_t at = std::min(lower.find("http://", i), lower.find("https://", i));
    if (at == std::string::npos) break;
    size_t end = at;
    while (end < text.size() && !ends_address(text[end])) ++end;
    // A '?' beyond the address end belongs to later text and is ignored, as is npos.
    size_t q = text.find('?', at);
    out.append(text, i, (q < end ? q : end) - i);
    i = end;
  }
  out.append(text, i, std::string::npos);
  return out;
}

}  // namespace aslt
