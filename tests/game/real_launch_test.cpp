// The launch with the real spawner and the real /proc: a fake game built by the tests, in a folder whose name a
// shell would take for commands.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <map>
#include <thread>

#include "fakes/call_command.h"
#include "fakes/temp_home.h"
#include "fakes/temp_tree.h"
#include "platform/platform.h"
#include "platform/process_list_linux.h"
#include "platform/spawner_linux.h"
#include "util/files.h"

namespace aslt {
namespace {

using fakes::call_command;
namespace fs = std::filesystem;

// The fake game program is built with the tests; each test copies it into the folder under the
// game's executable name.
const fs::path kFakeGame = fs::path(ASLT_BINARY_DIR) / "tests" / "fake_game";

// The record's lines as key -> values.
std::multimap<std::string, std::string> read_record(const fs::path& path) {
  std::multimap<std::string, std::string> out;
  std::string text = read_file(path).value_or("");
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    std::string line = text.substr(start, end - start);
    size_t eq = line.find('=');
    out.emplace(line.substr(0, eq), line.substr(eq + 1));
    start = end + 1;
  }
  return out;
}

// Polls every 20 ms until the limit, then checks once more, so a condition that becomes true right
// at the deadline still counts.
template <typename Check>
bool wait_for(Check check, std::chrono::seconds limit = std::chrono::seconds(10)) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (check()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return check();
}

class RealLaunch : public ::testing::Test {
 protected:
  testing::TempRoot root;
  // Semicolon, spaces and $(...) would make a shell run "touch pwned"; the launch must pass the
  // path as it stands.
  fs::path folder = root / "a; touch pwned $(id)";
  fs::path record = root / "record.txt";
  // The fake game writes its start record to the path in this variable.
  fakes::ScopedEnv env{"ASLTMM_FAKE_GAME_RECORD", record.string()};
  ProcProcessList processes;
  ForkSpawner spawner;
  AppState state;
  // The real /proc reader and fork spawner, not fakes, so detachment and reaping are those of the
  // operating system.
  Platform platform{.processes = &processes, .spawner = &spawner};
  CommandContext ctx{&state, &platform, nullptr, nullptr};

  void SetUp() override {
    fs::create_directories(folder);
    state.game_path = folder.string();
  }
  std::string launch() { return dump_compact(call_command("game_launch", json::object(), ctx).value); }
  std::string game_state() { return call_command("game_get_state", json::object(), ctx).value.get<std::string>(); }
};

TEST_F(RealLaunch, StartsDetachedFollowsTheRunAndLeavesNothingBehind) {
  fs::copy_file(kFakeGame, folder / "AshenLattice.x86_64");
  EXPECT_EQ(launch(), R"({"success":true,"error":null,"method":"direct"})");
  // The status stays "launching" until the game is seen running.
  EXPECT_EQ(state.launch_status_copy(), "launching");
  ASSERT_TRUE(wait_for([&] { return fs::exists(record); }));

  auto started = read_record(record);
  const std::string program = (folder / "AshenLattice.x86_64").string();
  EXPECT_EQ(started.find("cwd")->second, folder.string());
  ASSERT_EQ(started.count("argv"), 1u);
  EXPECT_EQ(started.find("argv")->second, program);
  // Detached: not our child, in a session of its own; only the three streams, all on /dev/null.
  EXPECT_NE(started.find("ppid")->second, std::to_string(getpid()));
  EXPECT_NE(started.find("sid")->second, std::to_string(getsid(0)));
  std::vector<std::string> fds;
  // One "fd" line per open descriptor of the game.
  for (auto [it, end] = started.equal_range("fd"); it != end; ++it) fds.push_back(it->second);
  EXPECT_EQ(fds, (std::vector<std::string>{"0 /dev/null", "1 /dev/null", "2 /dev/null"}));

  EXPECT_EQ(game_state(), "running");
  EXPECT_EQ(launch(), R"({"success":false,"error":"游戏已在运行","method":null})");
  // Once this file exists, the test expects the game to end and the state to go back to idle.
  testing::write_text(fs::path(record.string() + ".quit"), "");
  EXPECT_TRUE(wait_for([&] { return game_state() == "idle"; }));

  // The intermediate child was reaped and the game was never ours: no child of this process is left, zombie or not.
  int status = 0;
  // With WNOHANG, waitpid returns -1 with ECHILD only when this process has no child at all, so no
  // zombie was left behind.
  EXPECT_EQ(waitpid(-1, &status, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
  // Nothing ran through a shell.
  EXPECT_EQ(testing::tree_listing(root.path()),
            (std::vector<std::string>{
                "a; touch pwned $(id)/",
                testing::listed_file("a; touch pwned $(id)/AshenLattice.x86_64", testing::read_text(kFakeGame)),
                testing::listed_file("record.txt", testing::read_text(record)),
                testing::listed_file("record.txt.quit", "")}));
  EXPECT_FALSE(fs::exists("pwned"));
}

TEST_F(RealLaunch, AGameThatEndsBeforeItIsSeenEndsTheLaunch) {
  fs::copy_file(kFakeGame, folder / "AshenLattice.x86_64");
  fakes::ScopedEnv no_record("ASLTMM_FAKE_GAME_RECORD", std::nullopt);  // the fake game then exits at once
  EXPECT_EQ(launch(), R"({"success":true,"error":null,"method":"direct"})");
  EXPECT_TRUE(wait_for([&] { return game_state() == "idle"; }));
  // A second successful launch shows the first one's early end left nothing marked as running.
  EXPECT_EQ(launch(), R"({"success":true,"error":null,"method":"direct"})");
  EXPECT_TRUE(wait_for([&] { return game_state() == "idle"; }));
}

TEST_F(RealLaunch, AGameWhoseMainThreadEndedRunsUntilItsLastThreadEnds) {
  fs::copy_file(kFakeGame, folder / "AshenLattice.x86_64");
  // This makes the game's main thread end while another of its threads keeps running.
  fakes::ScopedEnv main_exits("ASLTMM_FAKE_GAME_MAIN_EXITS", "1");
  EXPECT_EQ(launch(), R"({"success":true,"error":null,"method":"direct"})");
  ASSERT_TRUE(wait_for([&] { return fs::exists(record); }));
  pid_t pid = std::stoi(read_record(record).find("pid")->second);
  // Wait until /proc shows the first thread as ended.
  ASSERT_TRUE(wait_for([&] {
    std::ifstream in(fs::path("/proc") / std::to_string(pid) / "stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The main thread shows as a zombie in /proc while the process still runs; the state must
    // still say "running".
    return stat_state(stat) == 'Z';
  }));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(game_state(), "running");
  testing::write_text(fs::path(record.string() + ".quit"), "");
  EXPECT_TRUE(wait_for([&] { return game_state() == "idle"; }));
}

TEST_F(RealLaunch, AFailedExecIsReported) {
  // Executable by its permissions but not a program, so exec fails with ENOEXEC. Its message
  // reaches the reply and the status goes back to idle.
  testing::write_text(folder / "AshenLattice.x86_64", "not a program\n");
  fs::permissions(folder / "AshenLattice.x86_64", fs::perms::owner_all);
  EXPECT_EQ(launch(), R"({"success":false,"error":"启动游戏失败: Exec format error","method":null})");
  EXPECT_EQ(state.launch_status_copy(), "idle");
  int status = 0;
  EXPECT_EQ(waitpid(-1, &status, WNOHANG), -1);
}

}  // namespace
}  // namespace aslt
