#include "shell/single_instance.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <future>

#include "fakes/temp_tree.h"
#include "shell/drops.h"

namespace aslt {
namespace {

// A stream socket connected to (or, with bind_only, bound at) the path.
int unix_socket_at(const std::filesystem::path& path, bool bind_only) {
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
  HandOver h{{"/bin/asltmm", "nxm://a/mods/1/files/2?key=k", "ünï"}, "/home/p"};
  auto back = decode_hand_over(encode_hand_over(h));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->args, h.args);
  EXPECT_EQ(back->cwd, h.cwd);
  for (const char* bad : {"", "[]", R"({"args":[1],"cwd":"x"})", R"({"args":["a"]})", R"({"args":"a","cwd":""})"})
    EXPECT_FALSE(decode_hand_over(bad)) << bad;
  EXPECT_FALSE(decode_hand_over(std::string(kHandOverMaxBytes + 1, ' ')));
}

TEST(SingleInstance, SecondStartHandsOverItsArgumentsAndWorkingFolder) {
  testing::TempRoot root;
  const std::filesystem::path& dir = root.path();
  // A socket file left behind by an instance that ended must not stop the new one.
  int stale = unix_socket_at(dir / "instance.sock", true);
  ASSERT_GE(stale, 0);
  ::close(stale);
  std::promise<HandOver> received;
  auto primary = SingleInstance::start(dir, HandOver{{"first"}, "/"}, [&](HandOver h) { received.set_value(h); });
  ASSERT_TRUE(primary.ok()) << primary.error();
  EXPECT_EQ(*primary, SingleInstance::Role::Primary);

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
  uint32_t size = 0x7fffffff;
  ASSERT_EQ(::write(fd, &size, sizeof size), 4);
  char buf[4];
  EXPECT_LE(::read(fd, buf, sizeof buf), 0);  // closed without an answer
  ::close(fd);
  EXPECT_EQ(calls.load(), 0);
}

TEST(Drops, UriListBecomesPaths) {
  EXPECT_EQ(paths_from_uri_list({"file:///home/p/Mod%20One.zip", "# comment", "https://example.com/x.zip", "",
                                 "file:///tmp/%E6%A8%A1%E7%BB%84"}),
            (std::vector<std::string>{"/home/p/Mod One.zip", "/tmp/模组"}));
}

TEST(InstanceDir, IsPrivateToTheUser) {
  testing::TempRoot root;
  const std::filesystem::path& dir = root.path();
  setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
  auto d = instance_dir();
  ASSERT_TRUE(d.ok()) << d.error();
  EXPECT_EQ(*d, dir / "com.aslt.mod-manager");
  EXPECT_EQ(std::filesystem::status(*d).permissions() & std::filesystem::perms::all, std::filesystem::perms::owner_all);
}

}  // namespace
}  // namespace aslt
