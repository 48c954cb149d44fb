/*
 * Tests the single-instance machinery. A hand-over carries the arguments and the working folder,
 * and it is encoded, capped in size and decoded. The first start takes a lock and listens on a
 * Unix socket in the instance folder; a later start sends its hand-over there and reports
 * HandedOver. Also covered: giving up on a locked but silent instance after one bounded wait,
 * dropping oversized framed messages, turning URI lists into paths, and placing a private instance
 * folder under XDG_RUNTIME_DIR, XDG_CACHE_HOME or HOME.
 */
#include "shell/single_instance.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <future>
#include <memory>
#include <thread>

#include "fakes/temp_home.h"
#include "fakes/temp_tree.h"
#include "shell/drops.h"

namespace aslt {
namespace {

// A stream socket connected to (or, with bind_only, bound at) the path.
int unix_socket_at(const std::filesystem::path& path, bool bind_only) {
  // The path and its terminating NUL are copied into sun_path, so callers keep paths short enough
  // to fit. When bind or connect fails, the descriptor is closed and -1 is returned.
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.c_str(), path.native().size() + 1);
  int rc = bind_only ? ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr)
                     : ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  if (rc != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}


TEST(HandOver, RoundTripsAndRejectsMalformedMessages) {
  // Arguments with a query string and with non-ASCII text must come back byte for byte.
  HandOver h{{"/bin/asltmm", "nxm://a/mods/1/files/2?key=k", "ünï"}, "/home/p"};
  auto back = decode_hand_over(encode_hand_over(h));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->args, h.args);
  EXPECT_EQ(back->cwd, h.cwd);
  // Refused in turn: empty text, a non-object, a non-text argument, a missing cwd, and args that
  // is not an array.
  for (const char* bad : {"", "[]", R"({"args":[1],"cwd":"x"})", R"({"args":["a"]})", R"({"args":"a","cwd":""})"})
    EXPECT_FALSE(decode_hand_over(bad)) << bad;
  // Text one byte over kHandOverMaxBytes is refused by size alone.
  EXPECT_FALSE(decode_hand_over(std::string(kHandOverMaxBytes + 1, ' ')));
}

TEST(HandOver, OversizedArgumentsShrinkToWhatTheRunningInstanceUses) {
  const std::string big(100 * 1024, 'a');
  const std::string link = "nxm://ashenlattice/mods/7/files/9?key=K&expires=1";
  const std::string huge_link = "nxm://ashenlattice/" + std::string(300 * 1024, 'x');
  struct Case {
    const char* name;
    HandOver in, out;
  };
  const Case cases[] = {
      {"within the cap", {{"/bin/asltmm", big, link}, "/w"}, {{"/bin/asltmm", big, link}, "/w"}},
      {"the first link kept", {{"/bin/asltmm", big, big, link, big, "nxm://second"}, "/w"}, {{"/bin/asltmm", link}, "/w"}},
      {"no link", {{"/bin/asltmm", big, big, big}, "/w"}, {{"/bin/asltmm"}, "/w"}},
      {"a link over the cap", {{"/bin/asltmm", huge_link}, "/w"}, {{"/bin/asltmm"}, "/w"}},
  };
  for (const Case& c : cases) {
    HandOver fitted = fit_hand_over(c.in);
    EXPECT_EQ(fitted.args, c.out.args) << c.name;
    EXPECT_EQ(fitted.cwd, c.out.cwd) << c.name;
    EXPECT_LE(encode_hand_over(fitted).size(), kHandOverMaxBytes) << c.name;
  }
}

// Simulates a frozen primary: the lock is held and the socket listens with a backlog, so connect
// succeeds, but nothing is ever read or answered.
TEST(SingleInstance, AFrozenInstanceIsGivenUpOnAfterOneBoundedWait) {
  testing::TempRoot root;
  const std::filesystem::path& dir = root.path();
  // The running instance holds the lock and its socket takes connections, but it never answers.
  int lock = ::open((dir / "instance.lock").c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_EQ(::flock(lock, LOCK_EX), 0);
  int listener = unix_socket_at(dir / "instance.sock", true);
  ASSERT_EQ(::listen(listener, 64), 0);

  // The promise is shared with a detached thread so a start that never returns cannot hang the
  // test. The wait allows kHandOverWait plus 10 s, but the check below demands kHandOverWait plus
  // 2 s, which is one wait rather than repeated ones.
  auto outcome = std::make_shared<std::promise<Result<SingleInstance::Role>>>();
  auto done = outcome->get_future();
  const auto started = std::chrono::steady_clock::now();
  std::thread([outcome, dir] { outcome->set_value(SingleInstance::start(dir, HandOver{{"x"}, "/"}, nullptr)); })
      .detach();
  ASSERT_EQ(done.wait_for(kHandOverWait + std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_LT(std::chrono::steady_clock::now() - started, kHandOverWait + std::chrono::seconds(2));
  Result<SingleInstance::Role> r = done.get();
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "another instance holds the lock but does not answer");
  ::close(listener);
  ::close(lock);
}

TEST(SingleInstance, SecondStartHandsOverItsArgumentsAndWorkingFolder) {
  testing::TempRoot root;
  const std::filesystem::path& dir = root.path();
  // A socket file left behind by an instance that ended must not stop the new one.
  int stale = unix_socket_at(dir / "instance.sock", true);
  ASSERT_GE(stale, 0);
  ::close(stale);
  std::promise<HandOver> received;
  // A promise carries the received HandOver back to the test thread, which waits on it for up to 5
  // s below.
  auto primary = SingleInstance::start(dir, HandOver{{"first"}, "/"}, [&](HandOver h) { received.set_value(h); });
  ASSERT_TRUE(primary.ok()) << primary.error();
  EXPECT_EQ(*primary, SingleInstance::Role::Primary);

  // The primary still holds the lock, so this start connects, sends its hand-over and returns
  // HandedOver instead of becoming primary.
  auto second = SingleInstance::start(dir, HandOver{{"/bin/asltmm", "nxm://x"}, "/work"}, nullptr);
  ASSERT_TRUE(second.ok()) << second.error();
  EXPECT_EQ(*second, SingleInstance::Role::HandedOver);
  auto fut = received.get_future();
  ASSERT_EQ(fut.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  HandOver h = fut.get();
  EXPECT_EQ(h.args, (std::vector<std::string>{"/bin/asltmm", "nxm://x"}));
  EXPECT_EQ(h.cwd, "/work");
}

TEST(SingleInstance, OversizedMessageIsDropped) {
  testing::TempRoot root;
  const std::filesystem::path& dir = root.path();
  std::atomic<int> calls{0};
  ASSERT_TRUE(SingleInstance::start(dir, HandOver{{"a"}, "/"}, [&](HandOver) { ++calls; }).ok());
  int fd = unix_socket_at(dir / "instance.sock", false);
  ASSERT_GE(fd, 0);
  // Sends a native-order 32-bit length prefix of 0x7fffffff, about 2 GiB and far over the cap. The
  // primary must close the connection without answering and must never call the callback.
  uint32_t size = 0x7fffffff;
  ASSERT_EQ(::write(fd, &size, sizeof size), 4);
  char buf[4];
  EXPECT_LE(::read(fd, buf, sizeof buf), 0);  // closed without an answer
  ::close(fd);
  EXPECT_EQ(calls.load(), 0);
}

TEST(Drops, UriListBecomesPaths) {
  // Only file: URIs survive, and their percent escapes are decoded, including multi-byte UTF-8.
  // Comment lines, other schemes and empty lines are dropped.
  EXPECT_EQ(paths_from_uri_list({"file:///home/p/Mod%20One.zip", "# comment", "https://example.com/x.zip", "",
                                 "file:///tmp/%E6%A8%A1%E7%BB%84"}),
            (std::vector<std::string>{"/home/p/Mod One.zip", "/tmp/模组"}));
}

TEST(InstanceDir, WithoutARuntimeFolderItLivesInTheUsersCache) {
  testing::TempRoot root;
  const std::filesystem::path cache = root.path() / "cache";
  // With XDG_RUNTIME_DIR unset, the folder falls back to XDG_CACHE_HOME. Both the cache folder and
  // the instance folder must end up with exactly owner-only permissions.
  fakes::ScopedEnv runtime("XDG_RUNTIME_DIR", std::nullopt);
  fakes::ScopedEnv cache_home("XDG_CACHE_HOME", cache.string());
  auto d = instance_dir();
  ASSERT_TRUE(d.ok()) << d.error();
  EXPECT_EQ(*d, cache / "com.aslt.mod-manager");
  EXPECT_EQ(std::filesystem::status(*d).permissions() & std::filesystem::perms::all, std::filesystem::perms::owner_all);
  EXPECT_EQ(std::filesystem::status(cache).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_all);
  // A link in its place is refused, never followed.
  std::filesystem::remove(*d);
  std::filesystem::create_directories(root.path() / "elsewhere");
  std::filesystem::create_directory_symlink(root.path() / "elsewhere", *d);
  EXPECT_FALSE(instance_dir().ok());
  // Without XDG_CACHE_HOME: the cache folder in the home folder.
  fakes::ScopedEnv no_cache_home("XDG_CACHE_HOME", std::nullopt);
  fakes::ScopedEnv home("HOME", (root.path() / "home").string());
  auto in_home = instance_dir();
  ASSERT_TRUE(in_home.ok()) << in_home.error();
  EXPECT_EQ(*in_home, root.path() / "home" / ".cache" / "com.aslt.mod-manager");
}

TEST(InstanceDir, IsPrivateToTheUser) {
  testing::TempRoot root;
  const std::filesystem::path& dir = root.path();
  // With XDG_RUNTIME_DIR set, the instance folder is made directly inside it and restricted to the
  // owner.
  setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
  auto d = instance_dir();
  ASSERT_TRUE(d.ok()) << d.error();
  EXPECT_EQ(*d, dir / "com.aslt.mod-manager");
  EXPECT_EQ(std::filesystem::status(*d).permissions() & std::filesystem::perms::all, std::filesystem::perms::owner_all);
}

}  // namespace
}  // namespace aslt
