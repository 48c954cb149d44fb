// The download loop against a scripted transport on a fake clock: statuses, retries and their waits, ranges,
// progress, the flags in every stage, the stall rule, and where the file goes.
#include "nexus/download.h"

#include <curl/curl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <deque>

#include "fakes/fake_platform.h"
#include "fakes/temp_tree.h"
#include "nexus/download_files.h"
#include "nexus/file_digest.h"

namespace aslt {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using testing::read_text;
using testing::TempRoot;
using Steady = std::chrono::steady_clock;

const WallTime kStart = WallTime(std::chrono::seconds(1'700'000'000));

// Time that moves only when the download sleeps or the script says so.
struct FakeClock {
  WallTime wall = kStart;
  Steady::time_point steady{};
  std::chrono::milliseconds slept{0};
  std::function<void()> on_sleep;  // runs at every sleep, before the time moves
  void advance(std::chrono::milliseconds d) {
    wall += d;
    steady += d;
  }
  DownloadClock clock() {
    return DownloadClock{[this] { return wall; }, [this] { return steady; },
                         [this](std::chrono::milliseconds d) {
                           if (on_sleep) on_sleep();
                           slept += d;
                           advance(d);
                         }};
  }
};

// One piece of a scripted body: its bytes, then how long the line stays quiet (polled every 100 ms), then a hook.
struct Piece {
  Piece(std::string d, std::chrono::milliseconds q = 0ms, std::function<void()> t = nullptr)
      : data(std::move(d)), quiet(q), then(std::move(t)) {}
  std::string data;
  std::chrono::milliseconds quiet;
  std::function<void()> then;
};

// One scripted reply.
struct Step {
  Step(long s, std::vector<HttpHeader> h = {}, std::vector<Piece> b = {}, std::optional<TransferError> e = {},
       bool before_head = false)
      : status(s), headers(std::move(h)), body(std::move(b)), error(std::move(e)), error_before_head(before_head) {}
  long status;
  std::vector<HttpHeader> headers;
  std::vector<Piece> body;
  std::optional<TransferError> error;  // after the body: the transfer fails so
  bool error_before_head;
};

class ScriptedTransport : public DownloadTransport {
 public:
  explicit ScriptedTransport(FakeClock& clock) : clock_(clock) {}
  std::deque<Step> steps;
  std::vector<TransferRequest> seen;
  bool fail_ready = false;

  Status ready() override { return fail_ready ? Status(make_error("no TLS")) : Status(); }

  TransferEnd fetch(const TransferRequest& request, TransferReader& reader) override {
    seen.push_back(request);
    if (steps.empty()) return {TransferEnd::Kind::Failed, {CURLE_COULDNT_CONNECT, "script ran out"}};
    Step step = std::move(steps.front());
    steps.pop_front();
    if (step.error && step.error_before_head) return {TransferEnd::Kind::Failed, *step.error};
    if (reader.on_head(TransferHead{step.status, step.headers}) == ReadOn::Stop) return stopped();
    for (Piece& piece : step.body) {
      if (!piece.data.empty() && reader.on_chunk(piece.data) == ReadOn::Stop) return stopped();
      if (piece.then) piece.then();
      for (auto quiet = piece.quiet;;) {
        ReadOn next = reader.poll();
        if (next == ReadOn::Stop) return stopped();
        if (next == ReadOn::Pause) {
          clock_.advance(200ms);
          continue;
        }
        if (quiet <= 0ms) break;
        const auto step = std::min<std::chrono::milliseconds>(quiet, 100ms);
        clock_.advance(step);
        quiet -= step;
      }
    }
    if (step.error) return {TransferEnd::Kind::Failed, *step.error};
    return {TransferEnd::Kind::Complete, {}};
  }

 private:
  static TransferEnd stopped() { return {TransferEnd::Kind::Stopped, {}}; }
  FakeClock& clock_;
};

std::vector<HttpHeader> length(uint64_t n) { return {{"content-length", std::to_string(n)}, {"etag", "\"v1\""}}; }

std::string bytes(size_t n, char seed = 'a') {
  std::string s(n, ' ');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(seed + i % 23);
  return s;
}

struct Harness {
  TempRoot root;
  FakeClock clock;
  std::shared_ptr<ScriptedTransport> transport = std::make_shared<ScriptedTransport>(clock);
  fakes::FakeEvents events;
  ActiveDownloads registry;
  std::vector<std::string> log;
  const std::string key = "/game/mods/Some Mod";

  DownloadEnv env() {
    DownloadEnv e;
    e.events = &events;
    e.transport = transport;
    e.clock = clock.clock();
    e.log = [this](const std::string& l) { log.push_back(l); };
    e.cache_dir = root / "cache";
    e.flags_registry = &registry;
    return e;
  }
  DownloadResult run(const std::string& name = "mod.zip", SharedFlags flags = nullptr) {
    return download_to_temp(env(), key, "https://cdn.example/file.zip?token=SECRET", name, std::move(flags));
  }
  std::vector<ojson> progress() {
    std::vector<ojson> out;
    for (const auto& s : events.sent()) {
      EXPECT_EQ(s.event, "nexus://download-progress");
      out.push_back(s.payload);
    }
    return out;
  }
};

TEST(DownloadToTemp, FailingStatuses) {
  {
    // A server that always answers 503: five requests with waits of 1, 2, 4 and 8 s between them.
    Harness h;
    for (int i = 0; i < 5; ++i) h.transport->steps.push_back({503, {}, {}});
    DownloadResult r = h.run();
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.failure.message, "下载 HTTP 503");
    EXPECT_TRUE(r.failure.retryable);
    EXPECT_EQ(h.transport->seen.size(), 5u);
    EXPECT_EQ(h.clock.slept, 15s);
    EXPECT_EQ(h.log, (std::vector<std::string>{
                         "[nexus] download_to_temp: HTTP 503 (retry in 1s, attempt 1/5)",
                         "[nexus] download_to_temp: HTTP 503 (retry in 2s, attempt 2/5)",
                         "[nexus] download_to_temp: HTTP 503 (retry in 4s, attempt 3/5)",
                         "[nexus] download_to_temp: HTTP 503 (retry in 8s, attempt 4/5)"}));
    EXPECT_TRUE(h.events.sent().empty());
    EXPECT_FALSE(h.registry.find(h.key));  // the flags go on every way out
  }
  for (long status : {404L, 403L, 302L}) {
    Harness h;
    h.transport->steps.push_back({status, {}, {}});
    DownloadResult r = h.run();
    EXPECT_EQ(r.failure.message, "下载 HTTP " + std::to_string(status));
    EXPECT_FALSE(r.failure.retryable);
    EXPECT_EQ(h.transport->seen.size(), 1u);
  }
  {
    // 416 on a first request: nothing is on disk, so it is no completion.
    Harness h;
    h.transport->steps.push_back({416, {}, {}});
    EXPECT_EQ(h.run().failure.message, "下载 HTTP 416");
  }
}

TEST(DownloadToTemp, ResumesFromTheByteItHas) {
  const std::string whole = bytes(100);
  {
    // Dropped after 40 of 100 bytes; the next request asks for the rest against the first reply's ETag.
    Harness h;
    h.transport->steps.push_back(
        {200, length(100), {{whole.substr(0, 40)}}, TransferError{CURLE_PARTIAL_FILE, "transfer closed"}});
    h.transport->steps.push_back({206,
                                  {{"content-length", "60"}, {"content-range", "bytes 40-99/100"}},
                                  {{whole.substr(40)}}});
    DownloadResult r = h.run();
    ASSERT_TRUE(r.ok()) << r.failure.message;
    EXPECT_EQ(read_text(*r.path), whole);
    ASSERT_EQ(h.transport->seen.size(), 2u);
    EXPECT_EQ(h.transport->seen[1].from, 40u);
    EXPECT_EQ(h.transport->seen[1].if_range, "\"v1\"");
    EXPECT_EQ(h.log, (std::vector<std::string>{
                         "[nexus] download_to_temp: chunk err at byte 40 (retry in 1s, attempt 1/5): transfer closed",
                         "[nexus] download_to_temp: resume attempt 2/5 from byte 40"}));
    EXPECT_EQ(h.progress().back(), ojson({{"instanceKey", h.key}, {"downloaded", 100}, {"total", 100},
                                          {"fileName", "mod.zip"}, {"done", true}}));
  }
  {
    // A weak ETag cannot vouch for a range: Last-Modified does.
    Harness h;
    h.transport->steps.push_back({200,
                                  {{"content-length", "100"}, {"etag", "W/\"v1\""},
                                   {"last-modified", "Tue, 14 Nov 2023 22:13:20 GMT"}},
                                  {{whole.substr(0, 40)}},
                                  TransferError{CURLE_RECV_ERROR, "Recv failure"}});
    h.transport->steps.push_back({206, {{"content-range", "bytes 40-99/100"}}, {{whole.substr(40)}}});
    ASSERT_TRUE(h.run().ok());
    EXPECT_EQ(h.transport->seen[1].if_range, "Tue, 14 Nov 2023 22:13:20 GMT");
  }
  {
    // A clean end short of the announced length resumes too.
    Harness h;
    h.transport->steps.push_back({200, length(100), {{whole.substr(0, 60)}}});
    h.transport->steps.push_back({206, {{"content-range", "bytes 60-99/100"}}, {{whole.substr(60)}}});
    DownloadResult r = h.run();
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(read_text(*r.path), whole);
    EXPECT_EQ(h.log[0], "[nexus] download_to_temp: short read 60/100 (retry in 1s, attempt 1/5)");
  }
  {
    // The whole file was on disk when the connection broke: 416 to the range is completion.
    Harness h;
    h.transport->steps.push_back(
        {200, length(100), {{whole}}, TransferError{CURLE_RECV_ERROR, "Connection reset by peer"}});
    h.transport->steps.push_back({416, {{"content-range", "bytes */100"}}, {}});
    DownloadResult r = h.run();
    ASSERT_TRUE(r.ok()) << r.failure.message;
    EXPECT_EQ(read_text(*r.path), whole);
  }
}

TEST(DownloadToTemp, ARangeThatDoesNotFitStartsTheFileAgain) {
  const std::string old_file = bytes(100, 'a'), new_file = bytes(120, 'n');
  struct Case {
    const char* what;
    Step second;
    size_t requests;
  };
  const Case cases[] = {
      // The server ignored the range: the file is cut back and the whole body written from the start.
      {"ignored range", Step{200, length(120), {{new_file}}}, 2},
      // A 206 from another offset, or naming another total (another version), counts for nothing.
      {"other offset", Step{206, {{"content-range", "bytes 50-99/100"}}, {{old_file.substr(50)}}}, 3},
      {"other total", Step{206, {{"content-range", "bytes 40-119/120"}}, {{new_file.substr(40)}}}, 3},
      {"unknown total", Step{206, {{"content-range", "bytes 40-99/*"}}, {{old_file.substr(40)}}}, 3},
      {"no range", Step{206, {{"content-length", "60"}}, {{old_file.substr(40)}}}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Harness h;
    h.transport->steps.push_back(
        {200, length(100), {{old_file.substr(0, 40)}}, TransferError{CURLE_PARTIAL_FILE, "transfer closed"}});
    h.transport->steps.push_back(c.second);
    h.transport->steps.push_back({200, length(120), {{new_file}}});
    DownloadResult r = h.run();
    ASSERT_TRUE(r.ok()) << r.failure.message;
    EXPECT_EQ(read_text(*r.path), new_file);
    ASSERT_EQ(h.transport->seen.size(), c.requests);
    EXPECT_EQ(h.transport->seen.back().from, c.requests == 2 ? 40u : 0u);
    EXPECT_FALSE(h.transport->seen.back().from == 0 && h.transport->seen.back().if_range);
    EXPECT_EQ(h.progress().back()["total"], 120);
  }
}

TEST(DownloadToTemp, TransportFailures) {
  const TransferError reset{CURLE_RECV_ERROR, "Recv failure: Connection reset by peer"};
  {
    // Five drops that bring nothing: each a request, then the drop's text.
    Harness h;
    for (int i = 0; i < 5; ++i) h.transport->steps.push_back({200, length(100), {}, reset});
    DownloadResult r = h.run();
    EXPECT_EQ(r.failure.message, "下载中断: Recv failure: Connection reset by peer");
    EXPECT_TRUE(r.failure.retryable);
    EXPECT_EQ(h.transport->seen.size(), 5u);
  }
  {
    // Failures before a reply: transient ones retried, others at once; the address's query never shows.
    Harness h;
    h.transport->steps.push_back({0, {}, {}, TransferError{CURLE_COULDNT_CONNECT, "Failed to connect"}, true});
    h.transport->steps.push_back(
        {0, {}, {}, TransferError{CURLE_UNSUPPORTED_PROTOCOL, "refused https://x/y?token=SECRET now"}, true});
    DownloadResult r = h.run();
    EXPECT_EQ(r.failure.message, "下载请求失败: refused https://x/y now");
    EXPECT_FALSE(r.failure.retryable);
    EXPECT_EQ(h.log, std::vector<std::string>{
                         "[nexus] download_to_temp: send err (retry in 1s, attempt 1/5): Failed to connect"});
  }
  {
    // The body's phrases are transient whatever the code.
    Harness h;
    h.transport->steps.push_back({200, length(100), {{"abc"}}, TransferError{CURLE_WRITE_ERROR, "Broken pipe"}});
    h.transport->steps.push_back({206, {{"content-range", "bytes 3-99/100"}}, {{bytes(97)}}});
    EXPECT_TRUE(h.run().ok());
  }
  {
    // A body without a length: total null until the end, then what arrived.
    Harness h;
    h.transport->steps.push_back({200, {}, {{"abc", 150ms}, {"defg", 150ms}}});
    DownloadResult r = h.run();
    ASSERT_TRUE(r.ok());
    std::vector<ojson> p = h.progress();
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[0], ojson({{"instanceKey", h.key}, {"downloaded", 7}, {"total", nullptr}, {"fileName", "mod.zip"}}));
    EXPECT_EQ(p[1]["total"], 7);
    EXPECT_EQ(p[1]["done"], true);
  }
}

TEST(DownloadToTemp, IsTransientErrorClasses) {
  struct Case {
    int code;
    const char* text;
    bool transient;
  };
  const Case cases[] = {
      {CURLE_OPERATION_TIMEDOUT, "Operation timed out", true},
      {CURLE_COULDNT_CONNECT, "Failed to connect", true},
      {CURLE_COULDNT_RESOLVE_HOST, "Could not resolve host", true},
      {CURLE_PARTIAL_FILE, "transfer closed with 5 bytes remaining", true},
      {CURLE_RECV_ERROR, "Recv failure", true},
      {CURLE_BAD_CONTENT_ENCODING, "bad encoding", true},
      {CURLE_UNSUPPORTED_PROTOCOL, "Protocol not supported", false},
      {CURLE_TOO_MANY_REDIRECTS, "Maximum (10) redirects followed", false},
      {CURLE_PEER_FAILED_VERIFICATION, "SSL certificate problem", false},
      {CURLE_SSL_CACERT_BADFILE, "Unexpected EOF while reading", true},
      {CURLE_ABORTED_BY_CALLBACK, "os error 10054", true},
      {CURLE_ABORTED_BY_CALLBACK, "Connection Aborted", true},
      {CURLE_ABORTED_BY_CALLBACK, "callback aborted", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_transient_error({c.code, c.text}), c.transient) << c.text;
  for (const char* phrase : {"IncompleteMessage", "connection closed before message completed", "broken pipe",
                             "error decoding response body", "os error 10053"})
    EXPECT_TRUE(is_transient_message(phrase)) << phrase;
  EXPECT_FALSE(is_transient_message("404 not found"));
}

TEST(DownloadToTemp, ProgressAtMostEveryTenthOfASecond) {
  {
    // A download that ends within 100 ms sends only the final event.
    Harness h;
    h.transport->steps.push_back({200, length(9), {{"abc", 30ms}, {"def", 30ms}, {"ghi", 30ms}}});
    ASSERT_TRUE(h.run().ok());
    ASSERT_EQ(h.progress().size(), 1u);
    EXPECT_EQ(h.progress()[0]["done"], true);
  }
  {
    // Chunks every 40 ms: an event at 120 ms and at 240 ms. A clock set back sends none and keeps the last mark, so
    // a chunk 50 ms after that mark sends none either.
    Harness h;
    std::vector<Piece> body;
    for (int i = 0; i < 6; ++i) body.push_back({"x", 0ms, [&h] { h.clock.advance(40ms); }});
    body.push_back({"y", 0ms, [&h] { h.clock.wall -= 1h; }});
    body.push_back({"z", 0ms, [&h] { h.clock.wall += 1h + 50ms; }});
    body.push_back({"w"});
    h.transport->steps.push_back({200, length(9), body});
    ASSERT_TRUE(h.run().ok());
    std::vector<ojson> p = h.progress();
    ASSERT_EQ(p.size(), 3u);
    EXPECT_EQ(p[0]["downloaded"], 4);
    EXPECT_EQ(p[1]["downloaded"], 7);
    EXPECT_EQ(p[2]["downloaded"], 9);
    EXPECT_EQ(p[2]["done"], true);
  }
}

TEST(DownloadToTemp, CancelHoldsInEveryStage) {
  {
    // Cancelled before the first request: none is sent.
    Harness h;
    auto flags = std::make_shared<DownloadFlags>();
    flags->cancel = true;
    EXPECT_EQ(h.run("mod.zip", flags).failure.message, kCancelledText);
    EXPECT_TRUE(h.transport->seen.empty());
  }
  {
    // Cancelled during the wait after a 503: no second request, and the wait is cut short.
    Harness h;
    auto flags = std::make_shared<DownloadFlags>();
    h.transport->steps.push_back({503, {}, {}});
    h.clock.on_sleep = [&] { flags->cancel = true; };
    DownloadResult r = h.run("mod.zip", flags);
    EXPECT_EQ(r.failure.message, kCancelledText);
    EXPECT_FALSE(r.failure.retryable);
    EXPECT_EQ(h.transport->seen.size(), 1u);
    EXPECT_LE(h.clock.slept, 200ms);
  }
  {
    // Paused mid-body for ten minutes (no stall is counted meanwhile), then cancelled without a resume.
    Harness h;
    auto flags = std::make_shared<DownloadFlags>();
    h.transport->steps.push_back({200, length(8), {{"abcd", 0ms, [&] { flags->pause = true; }}, {"efgh"}}});
    DownloadEnv env = h.env();
    env.clock.steady = [&] {
      if (flags->pause && h.clock.steady - Steady::time_point{} >= 10min) flags->cancel = true;
      return h.clock.steady;
    };
    DownloadResult r = download_to_temp(env, h.key, "https://cdn.example/f", "mod.zip", flags);
    EXPECT_EQ(r.failure.message, kCancelledText);
    EXPECT_EQ(h.transport->seen.size(), 1u);
    EXPECT_LT(h.clock.steady - Steady::time_point{}, 10min + 400ms);
    EXPECT_EQ(read_text(h.root / "cache" / "asltmm" / "downloads" / md5_hex(h.key) / "mod.zip"), "abcd");
  }
}

TEST(DownloadToTemp, AStalledTransferTimesOutAfterAMinuteOfUnpausedTime) {
  Harness h;
  auto flags = std::make_shared<DownloadFlags>();
  // 200 bytes every 10 s is below 1 KiB/s. A two-minute pause after the second piece runs no clock: the stall is
  // seen after six pieces, not right after the pause.
  std::vector<Piece> body;
  for (int i = 0; i < 20; ++i) body.push_back({bytes(200), 10s});
  body[1].then = [&] { flags->pause = true; };
  h.transport->steps.push_back({200, length(1 << 20), body});
  h.transport->steps.push_back({0, {}, {}, TransferError{CURLE_UNSUPPORTED_PROTOCOL, "end of script"}, true});
  DownloadEnv env = h.env();
  std::optional<Steady::time_point> paused_at;
  env.clock.steady = [&] {
    if (flags->pause) {
      if (!paused_at) paused_at = h.clock.steady;
      if (h.clock.steady - *paused_at >= 2min) flags->pause = false;
    }
    return h.clock.steady;
  };
  DownloadResult r = download_to_temp(env, h.key, "https://cdn.example/f", "mod.zip", flags);
  ASSERT_EQ(h.log.size(), 2u);
  EXPECT_EQ(h.log[0],
            "[nexus] download_to_temp: chunk err at byte 1200 (retry in 1s, attempt 1/5): less than 1 KiB/s for 60 s");
  EXPECT_EQ(r.failure.message, "下载请求失败: end of script");
}

TEST(DownloadToTemp, SetUpFailures) {
  {
    // One job per key: the running job's flags stay.
    Harness h;
    SharedFlags running = h.registry.add(h.key);
    DownloadResult r = h.run();
    EXPECT_EQ(r.failure.message, "已有同一 mod 的下载在进行中");
    EXPECT_EQ(h.registry.find(h.key), running);
    EXPECT_TRUE(h.transport->seen.empty());
  }
  {
    Harness h;
    h.transport->fail_ready = true;
    EXPECT_EQ(h.run().failure.message, "HTTP 客户端失败: no TLS");
  }
  {
    // A link in place of the downloads folder is not followed.
    Harness h;
    fs::create_directories(h.root / "cache" / "asltmm");
    fs::create_directories(h.root / "elsewhere");
    fs::create_directory_symlink(h.root / "elsewhere", h.root / "cache" / "asltmm" / "downloads");
    DownloadResult r = h.run();
    EXPECT_TRUE(r.failure.message.starts_with("创建临时目录失败: ")) << r.failure.message;
    EXPECT_TRUE(fs::is_empty(h.root / "elsewhere"));
  }
  {
    // The file cannot be written past a size limit.
    Harness h;
    h.transport->steps.push_back({200, length(100), {{bytes(100)}}});
    struct rlimit old;
    ::getrlimit(RLIMIT_FSIZE, &old);
    auto previous = ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = 50;
    ::setrlimit(RLIMIT_FSIZE, &small);
    DownloadResult r = h.run();
    ::setrlimit(RLIMIT_FSIZE, &old);
    ::signal(SIGXFSZ, previous);
    EXPECT_TRUE(r.failure.message.starts_with("写入失败: ")) << r.failure.message;
    EXPECT_FALSE(r.failure.retryable);
  }
}

TEST(DownloadToTemp, TheFileIsKeptInAPrivateFolderOfTheKey) {
  Harness h;
  h.transport->steps.push_back({200, length(3), {{"abc"}}});
  DownloadResult r = h.run("a/b:c?\"d*<e>|f\\.zip");
  ASSERT_TRUE(r.ok());
  const fs::path downloads = h.root / "cache" / "asltmm" / "downloads";
  EXPECT_EQ(*r.path, downloads / md5_hex(h.key) / "abcdef.zip");
  EXPECT_EQ(h.progress()[0]["fileName"], "abcdef.zip");
  for (const fs::path& dir : {downloads, downloads / md5_hex(h.key)}) {
    struct stat st;
    ASSERT_EQ(::stat(dir.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u) << dir;
  }

  // A folder of ours that others may enter is made private again.
  ::chmod(downloads.c_str(), 0755);
  h.transport->steps.push_back({200, length(3), {{"xyz"}}});
  DownloadResult nameless = h.run("/:?");
  ASSERT_TRUE(nameless.ok());
  EXPECT_EQ(nameless.path->filename(), "nexus-1700000000.zip");
  struct stat st;
  ::stat(downloads.c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  EXPECT_EQ(clean_download_name("..", 5), "nexus-5.zip");
  EXPECT_EQ(clean_download_name(std::string("a\0b", 3), 5), "ab");
}

}  // namespace
}  // namespace aslt
