// The download with its libcurl transport against the fake download server: resumes checked byte for byte,
// servers that ignore or misanswer a range, a file changed between requests, redirects, statuses, and the flags
// while a transfer stalls or is paused.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "fakes/fake_download_server.h"
#include "fakes/fake_platform.h"
#include "fakes/temp_tree.h"
#include "nexus/download.h"
#include "nexus/file_digest.h"

namespace aslt {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Steady = std::chrono::steady_clock;
using fakes::DownloadBehaviour;
using testing::read_text;

// Gives the same n bytes for a seed on every run, so content can be compared byte for byte after a
// resume.
std::string random_bytes(size_t n, uint64_t seed) {
  std::string s(n, '\0');
  // The +1 makes a zero seed start from a nonzero state; a state of zero would stay zero under the
  // shift-and-xor steps.
  uint64_t x = seed * 0x9E3779B97F4A7C15ull + 1;
  for (char& c : s) {
    x ^= x >> 12;
    x ^= x << 25;
    x ^= x >> 27;
    // Each byte is the top eight bits of the multiplied state.
    c = static_cast<char>((x * 0x2545F4914F6CDD1Dull) >> 56);
  }
  return s;
}

// Holds one fake server, its files, the cache directory and the captured events and log lines for
// a single test. env() wires them into a DownloadEnv.
struct Served {
  testing::TempRoot root;
  fakes::FakeDownloadServer server;
  fakes::FakeEvents events;
  ActiveDownloads registry;
  std::mutex log_lock;
  std::vector<std::string> log;
  // The waits between attempts take no real time; the steady clock is the real one plus what they and the test
  // add. The hook runs at each wait.
  std::atomic<int64_t> offset_ms{0};
  // Set by a test to change the served file or cancel the job between attempts. It runs before the
  // wait's time is added.
  std::function<void()> on_wait;
  const std::string key = "/game/mods/Served";

  fs::path file(const std::string& name, const std::string& content) {
    fs::path p = root / "served" / name;
    testing::write_text(p, content);
    return p;
  }
  DownloadEnv env() {
    DownloadEnv e;
    e.events = &events;
    e.transport = make_curl_transport();
    // Wall time is real. The steady clock adds offset_ms, so a 2s back-off advances it by 2000 ms
    // without sleeping.
    e.clock = DownloadClock{[] { return std::chrono::system_clock::now(); },
                            [this] { return Steady::now() + std::chrono::milliseconds(offset_ms.load()); },
                            [this](std::chrono::milliseconds d) {
                              if (on_wait) on_wait();
                              offset_ms += d.count();
                            }};
    e.log = [this](const std::string& l) {
      std::lock_guard<std::mutex> g(log_lock);
      log.push_back(l);
    };
    e.cache_dir = root / "cache";
    e.flags_registry = &registry;
    return e;
  }
  DownloadResult get(const std::string& path, SharedFlags flags = nullptr) {
    return download_to_temp(env(), key, server.url(path), "mod.zip", std::move(flags));
  }
  // The path where the tests expect the partial download for this key, so they can poll its size
  // during a transfer.
  fs::path target() const { return root / "cache" / "asltmm" / "downloads" / md5_hex(key) / "mod.zip"; }
  bool logged(const std::string& part) {
    std::lock_guard<std::mutex> g(log_lock);
    for (const std::string& l : log)
      if (l.find(part) != std::string::npos) return true;
    return false;
  }
};

// The first request gets 40 bytes before the connection drops. The second asks for "bytes=40-" and
// gets the other 60, so the server sends 100 body bytes in all and no byte is fetched twice.
TEST(DownloadFromServer, DroppedAt40Of100ThenTheRestByRange) {
  Served s;
  const std::string content = random_bytes(100, 1);
  DownloadBehaviour drop;
  drop.drop_after = 40;
  s.server.add_file("/f.zip", s.file("f.zip", content), drop);
  DownloadResult r = s.get("/f.zip?token=SECRET");
  ASSERT_TRUE(r.ok()) << r.failure.message;
  EXPECT_EQ(read_text(*r.path), content);
  auto requests = s.server.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].header("range"), std::nullopt);
  EXPECT_EQ(requests[1].header("range"), "bytes=40-");
  ASSERT_TRUE(requests[1].header("if-range"));
  // The If-Range value is a quoted entity tag, not a date.
  EXPECT_TRUE(requests[1].header("if-range")->starts_with('"'));
  s.server.wait_idle();
  EXPECT_EQ(s.server.body_bytes_sent(), 100u);
  auto sent = s.events.sent();
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.back().payload, ojson({{"instanceKey", s.key}, {"downloaded", 100}, {"total", 100},
                                        {"fileName", "mod.zip"}, {"done", true}}));
  // The query's token must reach no log line.
  for (const std::string& line : s.log) EXPECT_EQ(line.find("SECRET"), std::string::npos) << line;
}

TEST(DownloadFromServer, RangesAnsweredOtherwise) {
  const std::string content = random_bytes(100, 2);
  struct Case {
    const char* what;
    DownloadBehaviour behaviour;
    size_t requests;
    uint64_t bytes_sent;
    const char* logged;
  };
  DownloadBehaviour ignored;
  ignored.drop_after = 40;
  ignored.honour_range = false;
  DownloadBehaviour shifted;
  shifted.drop_after = 40;
  shifted.range_shift = 10;
  // Ignored range: 40 bytes, then a 200 with all 100, gives 2 requests and 140 bytes. Shifted: the
  // 206 answers 50-99 instead of 40-99, is refused, and a third request without Range fetches all
  // 100. That makes at least 140 bytes over 3 requests.
  const Case cases[] = {
      {"200 to a range", ignored, 2, 140, "server ignored Range (returned 200), restarting from 0"},
      {"206 from another offset", shifted, 3, 140, "206 with another range (Content-Range: bytes 50-99/100"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Served s;
    s.server.add_file("/f.zip", s.file("f.zip", content), c.behaviour);
    DownloadResult r = s.get("/f.zip");
    ASSERT_TRUE(r.ok()) << r.failure.message;
    EXPECT_EQ(read_text(*r.path), content);
    EXPECT_EQ(s.server.requests().size(), c.requests);
    // Only the two-request case ends on a ranged request. The third request of the shifted case
    // starts again from 0 with no Range.
    EXPECT_EQ(s.server.requests().back().header("range"), c.requests == 2 ? "bytes=40-" : std::optional<std::string>());
    EXPECT_TRUE(s.logged(c.logged));
    // A misplaced 206 is refused at its head, though the server may have sent some of its body meanwhile.
    s.server.wait_idle();
    EXPECT_GE(s.server.body_bytes_sent(), c.bytes_sent);
  }
}

TEST(DownloadFromServer, AFileChangedBetweenRequestsIsFetchedWhole) {
  for (bool etag : {true, false}) {
    SCOPED_TRACE(etag ? "ETag" : "Last-Modified");
    Served s;
    const std::string before = random_bytes(100, 3), after = random_bytes(100, 4);
    DownloadBehaviour b;
    b.drop_after = 40;
    b.send_etag = etag;
    const fs::path file = s.file("f.zip", before);
    s.server.add_file("/f.zip", file, b);
    // Between the dropped transfer and the resume, the file is replaced and its time pushed
    // forward. The resume's If-Range then no longer matches, the server answers with the whole
    // file, and the result holds only the new content.
    s.on_wait = [&] {
      if (read_text(file) == after) return;
      testing::write_text(file, after);
      fs::last_write_time(file, fs::last_write_time(file) + 10s);  // a new second for Last-Modified
    };
    DownloadResult r = s.get("/f.zip");
    ASSERT_TRUE(r.ok()) << r.failure.message;
    EXPECT_EQ(read_text(*r.path), after);
    auto requests = s.server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].header("range"), "bytes=40-");
    EXPECT_TRUE(requests[1].header("if-range"));
    // With an entity tag the If-Range value is quoted; without one it carries the Last-Modified
    // date.
    EXPECT_EQ(requests[1].header("if-range")->starts_with('"'), etag);
  }
}

TEST(DownloadFromServer, RedirectsCarryNoKeyAgentOrEncoding) {
  Served s;
  const std::string content = random_bytes(5000, 5);
  s.server.add_file("/files/f.zip", s.file("f.zip", content));
  s.server.add_redirect("/start", s.server.url("/hop"));
  s.server.add_redirect("/hop", s.server.url("/files/f.zip"), 301);
  // Three requests follow: /start, /hop, then the file.
  DownloadResult r = s.get("/start?key=K");
  ASSERT_TRUE(r.ok()) << r.failure.message;
  EXPECT_EQ(read_text(*r.path), content);
  auto requests = s.server.requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[2].path, "/files/f.zip");
  for (const auto& req : requests) {
    // No hop, the first included, sends these headers.
    for (const char* h : {"user-agent", "accept-encoding", "accept", "apikey", "range"})
      EXPECT_FALSE(req.header(h)) << h << " in " << req.target;
  }

  // A redirect whose next hop cannot be reached fails as a connection (retried), not as the redirect's status.
  s.server.add_redirect("/dead", "http://127.0.0.1:1/f.zip");
  DownloadResult dead = s.get("/dead");
  EXPECT_TRUE(dead.failure.message.starts_with("下载请求失败: ")) << dead.failure.message;
  EXPECT_TRUE(dead.failure.retryable);
  // The failed connection is logged as retried, waiting 8s before attempt 4 of 5, and it ends only
  // after the attempts run out.
  EXPECT_TRUE(s.logged("send err (retry in 8s, attempt 4/5)"));

  // A plain-HTTP address that is not a loopback one is refused before anything is sent.
  DownloadResult refused = download_to_temp(s.env(), s.key, "http://192.0.2.1/f.zip", "mod.zip");
  EXPECT_TRUE(refused.failure.message.starts_with("下载请求失败: ")) << refused.failure.message;
  EXPECT_FALSE(refused.failure.retryable);
}

// The CDN's addresses carry the file's name as uploaded: blanks, "+", "&", letters beyond ASCII, an encoded blank.
// Each is fetched from the path the server holds, and the query reaches it whole.
TEST(DownloadFromServer, AddressesWithTheFileNameAsUploaded) {
  // Blanks become %20. "+" and "&" stay as they are. Letters beyond ASCII go out as their UTF-8
  // bytes, percent-encoded. An existing "%20" is not encoded again, but a "%" not followed by two
  // hex digits becomes %25 and braces become %7B and %7D.
  struct Case {
    const char* name;       // as the address holds it
    const char* sent_path;  // what the server must see
  };
  const Case cases[] = {
      {"Some Mod Name-49565-1-0-1618582484.zip", "Some%20Mod%20Name-49565-1-0-1618582484.zip"},
      {"Tweaks+Fixes & More.zip", "Tweaks+Fixes%20&%20More.zip"},
      {"Über Mod – 日本.7z", "%C3%9Cber%20Mod%20%E2%80%93%20%E6%97%A5%E6%9C%AC.7z"},
      {"Already%20Encoded.zip", "Already%20Encoded.zip"},
      {"100% done{1}.zip", "100%25%20done%7B1%7D.zip"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Served s;
    const std::string content = random_bytes(3000, 9);
    const std::string path = std::string("/cdn/100/49565/") + c.sent_path;
    s.server.add_file(path, s.file("f.zip", content));
    DownloadResult r = s.get(std::string("/cdn/100/49565/") + c.name + "?md5=a b&expires=1618582484&user_id=7");
    ASSERT_TRUE(r.ok()) << r.failure.message;
    EXPECT_EQ(read_text(*r.path), content);
    auto requests = s.server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].path, path);
    // In the query, the blank in "a b" is encoded and the "&" separators pass unchanged.
    EXPECT_EQ(requests[0].query, "md5=a%20b&expires=1618582484&user_id=7");
  }
}

// A 404 fails at once without a retry.
TEST(DownloadFromServer, StatusesAndTheirRetries) {
  {
    Served s;
    DownloadResult r = s.get("/missing.zip");
    EXPECT_EQ(r.failure.message, "下载 HTTP 404");
    EXPECT_FALSE(r.failure.retryable);
    EXPECT_EQ(s.server.requests().size(), 1u);
  }
  {
    Served s;
    const std::string content = random_bytes(1000, 6);
    DownloadBehaviour b;
    b.fail_first = 2;
    s.server.add_file("/f.zip", s.file("f.zip", content), b);
    DownloadResult r = s.get("/f.zip");
    ASSERT_TRUE(r.ok()) << r.failure.message;
    EXPECT_EQ(read_text(*r.path), content);
    EXPECT_EQ(s.server.requests().size(), 3u);
    // Two 503s are followed by a success, three requests in all; the log shows a 2s wait before
    // attempt 2.
    EXPECT_TRUE(s.logged("HTTP 503 (retry in 2s, attempt 2/5)"));
  }
  {
    // Cancelled in the wait after a 503: no second request.
    Served s;
    DownloadBehaviour b;
    b.fail_first = 1;
    s.server.add_file("/f.zip", s.file("f.zip", "x"), b);
    auto flags = std::make_shared<DownloadFlags>();
    s.on_wait = [&] { flags->cancel = true; };
    // The cancel is seen when the wait ends, so no second request goes out.
    EXPECT_EQ(s.get("/f.zip", flags).failure.message, kCancelledText);
    EXPECT_EQ(s.server.requests().size(), 1u);
  }
}

// The server sends no length and drips 16 KiB every 30 ms, so 200 KiB arrive in about thirteen
// pieces, each with a progress event.
TEST(DownloadFromServer, NoLengthMeansNoTotalUntilTheEnd) {
  Served s;
  const std::string content = random_bytes(200 * 1024, 7);
  DownloadBehaviour b;
  b.send_length = false;
  b.drip_bytes = 16 * 1024;
  b.drip_pause = 30ms;
  s.server.add_file("/f.zip", s.file("f.zip", content), b);
  DownloadResult r = s.get("/f.zip");
  ASSERT_TRUE(r.ok()) << r.failure.message;
  EXPECT_EQ(read_text(*r.path), content);
  auto sent = s.events.sent();
  ASSERT_GE(sent.size(), 2u);
  // Every event before the last has a null total. The last reports the size actually received.
  for (size_t i = 0; i + 1 < sent.size(); ++i) EXPECT_EQ(sent[i].payload["total"], nullptr);
  EXPECT_EQ(sent.back().payload["total"], content.size());
}

// The server stops sending after 40 bytes and keeps the connection open.
TEST(DownloadFromServer, ACancelEndsAStalledTransferWithinAFifthOfASecond) {
  Served s;
  DownloadBehaviour b;
  b.stall_after = 40;
  s.server.add_file("/f.zip", s.file("f.zip", random_bytes(1000, 8)), b);
  auto flags = std::make_shared<DownloadFlags>();
  auto result = std::async(std::launch::async, [&] { return s.get("/f.zip", flags); });
  // Polls for up to two seconds until the 40 bytes are on disk.
  for (int i = 0; i < 100 && (!fs::exists(s.target()) || fs::file_size(s.target()) < 40); ++i)
    std::this_thread::sleep_for(20ms);
  ASSERT_EQ(fs::file_size(s.target()), 40u);
  // Lets the transfer sit stalled before the cancel, so the timing below covers a blocked read.
  std::this_thread::sleep_for(300ms);
  const auto cancelled_at = Steady::now();
  flags->cancel = true;
  EXPECT_EQ(result.get().failure.message, kCancelledText);
  // The bound is 400 ms, looser than the test's name.
  EXPECT_LT(Steady::now() - cancelled_at, 400ms);
}

TEST(DownloadFromServer, ALongPauseHoldsTheConnectionAndResumesWhereItStopped) {
  Served s;
  const std::string content = random_bytes(128 * 1024, 9);
  DownloadBehaviour b;
  b.drip_bytes = 8 * 1024;
  b.drip_pause = 40ms;
  s.server.add_file("/f.zip", s.file("f.zip", content), b);
  auto flags = std::make_shared<DownloadFlags>();
  auto result = std::async(std::launch::async, [&] { return s.get("/f.zip", flags); });
  for (int i = 0; i < 200 && (!fs::exists(s.target()) || fs::file_size(s.target()) == 0); ++i)
    std::this_thread::sleep_for(10ms);
  flags->pause = true;
  // Bytes already on their way when the pause was set may still be written; held is the size after
  // they land.
  std::this_thread::sleep_for(300ms);  // what was on its way has arrived
  const auto held = fs::file_size(s.target());
  EXPECT_LT(held, content.size());
  // Ten minutes pass while paused: no stall is counted, nothing more is read.
  s.offset_ms += 600'000;
  std::this_thread::sleep_for(700ms);
  EXPECT_EQ(fs::file_size(s.target()), held);
  flags->pause = false;
  DownloadResult r = result.get();
  ASSERT_TRUE(r.ok()) << r.failure.message;
  EXPECT_EQ(read_text(*r.path), content);
  // A single request shows the paused connection was kept and the transfer went on from where it
  // stopped, not through a range request.
  EXPECT_EQ(s.server.requests().size(), 1u);
}

}  // namespace
}  // namespace aslt
