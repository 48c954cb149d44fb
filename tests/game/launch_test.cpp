// Starting the game and following its running state through the commands, with fake platform services.
#include <gtest/gtest.h>

#include "fakes/call_command.h"
#include "fakes/fake_game_platform.h"
#include "fakes/fake_platform.h"
#include "fakes/temp_tree.h"
#include "game/game_state.h"
#include "platform/platform.h"

namespace aslt {
namespace {

using fakes::call_command;
using testing::TempRoot;
namespace fs = std::filesystem;

// An opener that also notes which locks were held when it was asked.
class LockNotingOpener : public fakes::FakeOpener {
 public:
  // Holds the address of the state whose locks are inspected, so that state must outlive the
  // opener.
  explicit LockNotingOpener(AppState* state) : state_(state) {}
  std::vector<fakes::HeldLocks> locks;
  // The locks are recorded before delegating, so each entry matches one open_uri call, in call
  // order.
  Status open_uri(const std::string& uri) override {
    locks.push_back(fakes::held_locks(*state_));
    return FakeOpener::open_uri(uri);
  }

 private:
  AppState* state_;
};

class GameLaunch : public ::testing::Test {
 protected:
  // Members are declared in dependency order: state before the fakes that hold its address, and
  // the fakes before platform and ctx, which point at them.
  TempRoot root;
  AppState state;
  LockNotingOpener opener{&state};
  fakes::FakeSpawner spawner{&state};
  fakes::FakeProcessList processes{&state};
  // Only opener, processes and spawner are set; every other Platform field keeps its default.
  Platform platform{.opener = &opener, .processes = &processes, .spawner = &spawner};
  CommandContext ctx{&state, &platform, nullptr, nullptr};

  std::string launch() { return dump_compact(call_command("game_launch", json::object(), ctx).value); }
  std::string game_state() { return call_command("game_get_state", json::object(), ctx).value.get<std::string>(); }

  // Writes a small script and sets exactly the given mode, so a test decides whether the file
  // counts as executable.
  fs::path make_file(const fs::path& path, fs::perms mode) {
    testing::write_text(path, "#!/bin/sh\n");
    fs::permissions(path, mode);
    return path;
  }
};

// kExec is rwxr--r--, executable by the owner, the test process; kPlain is rw------- and not
// executable.
constexpr auto kExec = fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read;
constexpr auto kPlain = fs::perms::owner_read | fs::perms::owner_write;

TEST_F(GameLaunch, Routes) {
  struct Case {
    const char* name;
    std::optional<std::string> folder;  // relative to the root; nothing: no game path
    std::vector<std::pair<std::string, fs::perms>> files;
    std::optional<std::string> opener_fails, spawner_fails;
    std::string reply;  // "<root>" stands for the root folder
    std::vector<std::string> opened;
    std::optional<std::string> started;  // the program, relative to the root
    std::string status;
  };
  const std::string ok_steam = R"({"success":true,"error":null,"method":"steam"})";
  const std::string ok_direct = R"({"success":true,"error":null,"method":"direct"})";
  const Case cases[] = {
      {"a Steam library written with capitals", "Lib/SteamApps/common/Ashen Lattice",
       {{"AshenLattice.x86_64", kExec}}, std::nullopt, std::nullopt, ok_steam, {"steam://rungameid/2417736"},
       std::nullopt, "launching"},
      {"a native build", "Games/Ashen Lattice",
       {{"AshenLattice.x86_64", kExec}, {"AshenLattice", kExec}, {"AshenLattice.exe", kExec}}, std::nullopt,
       std::nullopt, ok_direct, {}, "Games/Ashen Lattice/AshenLattice.x86_64", "launching"},
      {"the first name not executable", "Games/AL",
       {{"AshenLattice.x86_64", kPlain}, {"AshenLattice", kExec}}, std::nullopt, std::nullopt, ok_direct, {},
       "Games/AL/AshenLattice", "launching"},
      {"only the Windows build", "Games/AL", {{"AshenLattice.exe", kExec}}, std::nullopt, std::nullopt,
       R"({"success":false,"error":"路径不存在: <root>/Games/AL/AshenLattice.x86_64","method":null})", {},
       std::nullopt, "idle"},
      {"no game path", std::nullopt, {}, std::nullopt, std::nullopt,
       R"({"success":false,"error":"未设置游戏路径","method":null})", {}, std::nullopt, "idle"},
      {"the opener fails", "steamapps/common/AL", {}, "Operation not supported", std::nullopt,
       R"({"success":false,"error":"启动游戏失败: Operation not supported","method":null})",
       {"steam://rungameid/2417736"}, std::nullopt, "idle"},
      {"the start fails", "Games/AL", {{"AshenLattice.x86_64", kExec}}, std::nullopt, "Exec format error",
       R"({"success":false,"error":"启动游戏失败: Exec format error","method":null})", {},
       "Games/AL/AshenLattice.x86_64", "idle"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case builds its own root, state and fakes, so no launch status or recorded call carries
    // over from the previous case.
    TempRoot r;
    AppState fresh;
    LockNotingOpener op(&fresh);
    fakes::FakeSpawner sp(&fresh);
    Platform pf{.opener = &op, .spawner = &sp};
    CommandContext cx{&fresh, &pf, nullptr, nullptr};
    op.fail_with = c.opener_fails;
    sp.fail_with = c.spawner_fails;
    if (c.folder) {
      fs::create_directories(r / *c.folder);
      for (const auto& [name, mode] : c.files) make_file(r / *c.folder / name, mode);
      fresh.game_path = (r / *c.folder).string();
    }
    std::string reply = dump_compact(call_command("game_launch", json::object(), cx).value);
    std::string expected = c.reply;
    // Only the first "<root>" is replaced, which is enough because each expected reply holds at
    // most one.
    if (size_t at = expected.find("<root>"); at != std::string::npos) expected.replace(at, 6, r.path().string());
    EXPECT_EQ(reply, expected);
    EXPECT_EQ(op.opened, c.opened);
    if (c.started) {
      ASSERT_EQ(sp.started.size(), 1u);
      EXPECT_EQ(sp.started[0].program, r / *c.started);
      EXPECT_TRUE(sp.started[0].args.empty());
      // The program runs with no arguments, in its own folder.
      EXPECT_EQ(sp.started[0].cwd, (r / *c.started).parent_path());
    } else {
      EXPECT_TRUE(sp.started.empty());
    }
    // A successful launch leaves the status at launching, and any failure leaves it at idle.
    EXPECT_EQ(fresh.launch_status_copy(), c.status);
    // The start happens under the game-path lock alone.
    for (const auto& held : op.locks) EXPECT_TRUE(held.game_path && !held.status);
    for (const auto& held : sp.locks) EXPECT_TRUE(held.game_path && !held.status);
  }
}

TEST_F(GameLaunch, TransitionTable) {
  struct Case {
    const char* before;
    bool seen;
    const char* after;
  };
  // Seeing the game gives running from every status; not seeing it turns running into idle and
  // leaves launching and idle unchanged.
  const Case cases[] = {
      {"launching", true, "running"}, {"launching", false, "launching"}, {"running", true, "running"},
      {"running", false, "idle"},     {"idle", true, "running"},         {"idle", false, "idle"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.before) + (c.seen ? " seen" : " not seen"));
    // A single game_get_state call must both return the new status and store it in the state.
    state.launch_status = c.before;
    processes.game_running = c.seen;
    EXPECT_EQ(game_state(), c.after);
    EXPECT_EQ(state.launch_status_copy(), c.after);
  }
  // Every look asks for the game's name with the status locked and the game path free.
  for (const std::string& asked : processes.asked) EXPECT_EQ(asked, "AshenLattice");
  for (const auto& held : processes.locks) EXPECT_TRUE(held.status && !held.game_path);
}

TEST_F(GameLaunch, ARunFromLaunchToExitRefusesASecondLaunch) {
  fs::create_directories(root / "AL");
  make_file(root / "AL" / "AshenLattice.x86_64", kExec);
  state.game_path = (root / "AL").string();
  const std::string refused = R"({"success":false,"error":"游戏已在运行","method":null})";

  // The first launch starts the program directly; the second is refused while the status is
  // launching.
  EXPECT_EQ(launch(), R"({"success":true,"error":null,"method":"direct"})");
  EXPECT_EQ(launch(), refused);
  // While the started program runs and the time limit has not passed, the status waits for the game.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(game_state(), "launching");
  processes.game_running = true;
  EXPECT_EQ(game_state(), "running");
  EXPECT_EQ(launch(), refused);
  processes.game_running = false;
  // Once the game is no longer seen the status falls to idle, and only then does a launch start a
  // second program.
  EXPECT_EQ(game_state(), "idle");
  EXPECT_EQ(spawner.started.size(), 1u);
  EXPECT_EQ(launch(), R"({"success":true,"error":null,"method":"direct"})");
  EXPECT_EQ(spawner.started.size(), 2u);
}

TEST_F(GameLaunch, ALaunchThatShowsNoGameEndsAndTheNextLaunchStarts) {
  using std::chrono::seconds;
  struct Case {
    const char* name;
    const char* folder;
    bool child_ended;
    seconds waited;
    const char* status;
  };
  // A directly started child that has ended gives idle at once. A still-running child, or a Steam
  // launch, stays launching below 90 seconds and falls to idle at exactly 90.
  const Case cases[] = {
      {"the program started directly ended", "AL", true, seconds(0), "idle"},
      {"it still runs, under the time limit", "AL", false, seconds(89), "launching"},
      {"it still runs, at the time limit", "AL", false, seconds(90), "idle"},
      {"through Steam, under the time limit", "steamapps/common/AL", false, seconds(89), "launching"},
      {"through Steam, nothing started within the limit", "steamapps/common/AL", false, seconds(90), "idle"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempRoot r;
    AppState fresh;
    fakes::FakeOpener op;
    fakes::FakeSpawner sp;
    fakes::FakeProcessList procs;
    Platform pf{.opener = &op, .processes = &procs, .spawner = &sp};
    CommandContext cx{&fresh, &pf, nullptr, nullptr};
    fs::create_directories(r / c.folder);
    make_file(r / c.folder / "AshenLattice.x86_64", kExec);
    fresh.game_path = (r / c.folder).string();

    ASSERT_TRUE(call_command("game_launch", json::object(), cx).value["success"].get<bool>());
    // The guard covers the Steam route, where the spawner starts nothing and last stays empty.
    if (sp.last) sp.last->ended = c.child_ended;
    {
      std::lock_guard<std::mutex> g(fresh.launch_status_lock);
      // Moving the watch's start time back by c.waited makes the launch look that old without
      // sleeping; the write is made under launch_status_lock.
      fresh.launch_watch->started -= c.waited;
    }
    EXPECT_EQ(call_command("game_get_state", json::object(), cx).value.get<std::string>(), c.status);
    if (std::string(c.status) == "idle") {
      // The launch button works again: the next launch starts the game.
      EXPECT_EQ(call_command("game_launch", json::object(), cx).value["success"], true);
      EXPECT_EQ(fresh.launch_status_copy(), "launching");
    }
  }
}

TEST_F(GameLaunch, AGameStartedOutsideTheProgramIsNotStartedAgain) {
  fs::create_directories(root / "AL");
  make_file(root / "AL" / "AshenLattice.x86_64", kExec);
  state.game_path = (root / "AL").string();
  // The process list reports the game as running before any launch, so the launch is refused and
  // nothing is spawned.
  processes.game_running = true;
  EXPECT_EQ(launch(), R"({"success":false,"error":"游戏已在运行","method":null})");
  EXPECT_TRUE(spawner.started.empty());
  // Refusing the launch still records running as the status.
  EXPECT_EQ(state.launch_status_copy(), "running");
  // The look happens with the status locked and the game path free, as every look does.
  ASSERT_FALSE(processes.locks.empty());
  for (const auto& held : processes.locks) EXPECT_TRUE(held.status && !held.game_path);
}

}  // namespace
}  // namespace aslt
