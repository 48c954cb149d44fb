// The real executable: helper modes, launch.log, the second start and the shell-failure path.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "fakes/child_process.h"
#include "fakes/temp_tree.h"
#include "platform/process.h"
#include "util/files.h"

namespace aslt {
namespace {

using Env = std::map<std::string, std::optional<std::string>>;

// Converts the seconds to the milliseconds ProcessSpec takes, so the default 30 becomes 30000.
ProcessResult run_child(const std::vector<std::string>& argv, const Env& env, int timeout_seconds = 30) {
  return run_process(ProcessSpec{argv, env, {}, timeout_seconds * 1000});
}

// A throwaway home. env() points HOME and the three XDG folders into it and maps ASLTMM_AUTOMATION
// to nullopt, which the display test below also uses to unset a variable.
struct Home {
  testing::TempRoot temp;
  std::string root = temp.path().string();
  Env env() const {
    return {{"HOME", root},
            {"XDG_DATA_HOME", root + "/share"},
            {"XDG_CONFIG_HOME", root + "/config"},
            {"XDG_RUNTIME_DIR", root + "/run"},
            {"ASLTMM_AUTOMATION", std::nullopt}};
  }
  // The tests expect launch.log under XDG_DATA_HOME, in the ASLTModManager folder.
  fs::path log() const { return fs::path(root) / "share" / "ASLTModManager" / "launch.log"; }
};

// No Steam is reachable here, so both helpers fail with exit code 1. The earlier log text must
// survive unchanged, because a helper start writes no launch log.
TEST(Executable, HelperModesLeaveLaunchLogAlone) {
  Home home;
  fs::create_directories(home.log().parent_path());
  ASSERT_TRUE(write_file_atomic(home.log(), "earlier start\n").ok());

  auto query = run_child({ASLT_EXE, "--steam-query-ugc", "123"}, home.env());
  EXPECT_EQ(query.exit_code, 1);
  EXPECT_EQ(query.out, "");
  auto unsub = run_child({ASLT_EXE, "--steam-unsubscribe", "123"}, home.env());
  EXPECT_EQ(unsub.exit_code, 1);
  EXPECT_EQ(unsub.err, "UNSUB_ERROR:Steam not running or init failed\n");
  EXPECT_EQ(*read_file(home.log()), "earlier start\n");
}

// With both display variables unset the window cannot open. The expected exit code is 101, and the
// log holds five lines: the four launch lines plus the error line. The link is logged without its
// key.
TEST(Executable, WithoutADisplayTheShellFailureIsReportedAndLogged) {
  Home home;
  auto env = home.env();
  env["DISPLAY"] = std::nullopt;
  env["WAYLAND_DISPLAY"] = std::nullopt;
  auto r = run_child({ASLT_EXE, "nxm://ashenlattice/mods/1/files/2?key=SECRET"}, env);
  EXPECT_EQ(r.exit_code, 101);
  EXPECT_NE(r.err.find("ASLT Mod Manager error: "), std::string::npos) << r.err;
  std::string log = *read_file(home.log());
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 5) << log;
  EXPECT_NE(log.find("\"nxm://ashenlattice/mods/1/files/2\"]"), std::string::npos) << log;
  EXPECT_NE(log.find("\nASLT Mod Manager error: "), std::string::npos);
  EXPECT_EQ(log.find("SECRET"), std::string::npos);
}

// Each search starts one past the last hit, so overlapping hits count too: "aa" in "aaa" counts 2.
size_t count_of(const std::string& text, const std::string& needle) {
  size_t n = 0;
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
  return n;
}

// The file once it holds the text `times` times (or after 30 s: a loaded machine starts the window slowly).
std::string wait_for(const fs::path& file, const std::string& needle, size_t times = 1) {
  // Up to 300 tries 100 ms apart. If the count is never reached, the last text read is still
  // returned, so the caller's checks show what was there.
  std::string text;
  for (int i = 0; i < 300; ++i) {
    text = read_file(file).value_or("");
    if (count_of(text, needle) >= times) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return text;
}

// A first instance starts in the background and opens its socket. Later starts then hand their
// links over to it. Each handed link must be dispatched exactly once, and no key may appear in any
// output.
TEST(Executable, LinksOfTheFirstAndASecondStartAreDispatchedOnceWithoutTheirKeys) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display (scripts/test provides one)";
  Home home;
  fs::create_directories(home.root + "/run");
  // The runtime folder is owner-only before the first start places its socket in it.
  fs::permissions(home.root + "/run", fs::perms::owner_all);
  const std::string first_out = home.root + "/first.out", first_err = home.root + "/first.err";
  int pid = fakes::start_child({ASLT_EXE, "nxm://ashenlattice/mods/5/files/6?key=COLDKEY&expires=1"}, home.env(),
                               first_out, first_err);
  ASSERT_GT(pid, 0);
  fs::path sock = fs::path(home.root) / "run" / "com.aslt.mod-manager" / "instance.sock";
  // Waits up to 10 s. The socket's presence shows the first instance is ready to take hand-overs.
  for (int i = 0; i < 100 && !fs::exists(sock); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_TRUE(fs::exists(sock));
  std::string err = wait_for(first_err, "mod_id=5 ");
  EXPECT_NE(err.find("[deep-link] nxm:// registered to current exe"), std::string::npos) << err;
  EXPECT_NE(err.find("[deep-link] cold-start argv contained: nxm://ashenlattice/mods/5/files/6\n"), std::string::npos)
      << err;
  EXPECT_TRUE(fs::exists(home.root + "/share/applications/com.aslt.mod-manager.desktop"));

  // This start passes two links. The checks below expect only the first to be forwarded and mod 70
  // never dispatched.
  auto second = run_child({ASLT_EXE, "nxm://ashenlattice/mods/7/files/9?key=SECRETKEY&expires=1",
                           "nxm://ashenlattice/mods/70/files/90?key=SECRETKEY"},
                          home.env(), 20);
  EXPECT_EQ(second.exit_code, 0);
  const std::string launch_log = *read_file(home.log());
  EXPECT_NE(launch_log.find("\"nxm://ashenlattice/mods/7/files/9\", "), std::string::npos) << launch_log;

  err = wait_for(first_err, "[nexus] dispatch_nxm_url: domain=ashenlattice mod_id=7 ");
  EXPECT_NE(err.find("[single-instance] argv: [\"" + std::string(ASLT_EXE) +
                     "\", \"nxm://ashenlattice/mods/7/files/9\", \"nxm://ashenlattice/mods/70/files/90\"]\n"),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("[single-instance] forwarding nxm url: nxm://ashenlattice/mods/7/files/9\n"), std::string::npos);

  // Arguments beyond the hand-over's cap: what the running instance uses still reaches it, at once.
  const std::string big(100 * 1024, 'a');
  // Three 100 KiB arguments surround one link. The start must still exit 0, and the link must
  // still reach the first instance.
  auto oversized = run_child(
      {ASLT_EXE, big, big, "nxm://ashenlattice/mods/8/files/1?key=SECRETKEY&expires=1", big}, home.env(), 20);
  EXPECT_EQ(oversized.exit_code, 0) << oversized.err;
  // Well below the old 5 s wait for an answer that never came, with room for a loaded machine's slow start.
  EXPECT_LT(oversized.seconds, 15.0);
  err = wait_for(first_err, "[nexus] dispatch_nxm_url: domain=ashenlattice mod_id=8 ");
  // The first instance is terminated and reaped before the counts, so its stderr file is complete.
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);

  // Each link once, the second start's other link never; no key anywhere.
  for (const char* mod : {"mod_id=5 ", "mod_id=7 ", "mod_id=8 "})
    EXPECT_EQ(count_of(err, std::string("dispatch_nxm_url: domain=ashenlattice ") + mod), 1u) << mod << err;
  EXPECT_EQ(count_of(err, "mod_id=70 "), 0u);
  // One argv line for each later start: the second start and the oversized one.
  EXPECT_EQ(count_of(err, "[single-instance] argv: "), 2u);
  // Searches the output of all three starts, plus the launch log, for both keys.
  for (const std::string& text : {err, read_file(first_out).value_or(""), second.out, second.err, oversized.out,
                                  oversized.err, *read_file(home.log())}) {
    EXPECT_EQ(text.find("SECRETKEY"), std::string::npos) << text.substr(0, 2000);
    EXPECT_EQ(text.find("COLDKEY"), std::string::npos) << text.substr(0, 2000);
  }
}

}  // namespace
}  // namespace aslt
