/*
 * Checks the start-up helpers: how the command line picks a Steam helper mode or the app, the text
 * of the launch log, and the shell-failure line added to that log. choose_mode returns the mode
 * together with the item id of a helper mode. launch_log_text builds the log from a timestamp, the
 * exe and cwd results and the arguments. write_launch_log and append_line_if_exists work on
 * launch.log in a temporary folder.
 */
#include "lib/startup.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "fakes/temp_tree.h"
#include "util/files.h"

namespace aslt {
namespace {

// A helper flag selects its mode only when exactly one argument follows it. A missing or extra
// argument, an unknown flag or a link leaves the app mode.
TEST(Startup, CommandLineSelectsTheMode) {
  struct Case {
    std::vector<std::string> args;
    StartMode mode;
  };
  const Case cases[] = {
      {{"asltmm", "--steam-query-ugc", "123"}, StartMode::SteamQueryUgc},
      {{"asltmm", "--steam-unsubscribe", "123"}, StartMode::SteamUnsubscribe},
      {{"asltmm", "--steam-query-ugc"}, StartMode::App},
      {{"asltmm", "--steam-query-ugc", "1", "2"}, StartMode::App},
      {{"asltmm", "--steam-other", "1"}, StartMode::App},
      {{"asltmm", "nxm://ashenlattice/mods/1/files/2", "x"}, StartMode::App},
      {{"asltmm"}, StartMode::App},
  };
  for (const auto& c : cases) {
    // Only the argument count identifies a row here, and several rows share a count.
    SCOPED_TRACE(c.args.size());
    EXPECT_EQ(choose_mode(c.args).mode, c.mode);
  }
  EXPECT_EQ(choose_mode({"asltmm", "--steam-unsubscribe", "42"}).item_id, "42");
}

TEST(Startup, LaunchLogLines) {
  std::string text = launch_log_text(1700000000, std::string("/opt/a\\b \"x\""), make_error("Os { code: 2 }"),
                                     {"/opt/asltmm", "nxm://ashenlattice/mods/1/files/2?key=SECRET&expires=9",
                                      "NXM://x/y?key=SECRET", "open nxm:link?key=SECRET", "nxm://no-query",
                                      "line\nbreak\ttab\x01"});
  EXPECT_EQ(text,
            "[1700000000] App starting...\n"
            "  exe: Ok(\"/opt/a\\\\b \\\"x\\\"\")\n"
            "  cwd: Err(Os { code: 2 })\n"
            "  args: [\"/opt/asltmm\", \"nxm://ashenlattice/mods/1/files/2\", \"NXM://x/y\", \"open nxm:link\", "
            "\"nxm://no-query\", \"line\\nbreak\\ttab\\u{1}\"]\n");
  EXPECT_EQ(text.find("SECRET"), std::string::npos);
  // A negative timestamp is written as 0. rfind at position 0 returns 0 only when the text starts
  // with that line.
  EXPECT_EQ(launch_log_text(-5, std::string("e"), std::string("c"), {}).rfind("[0] App starting...\n", 0), 0u);
}

TEST(Startup, ShellFailureLineIsAppendedOnlyToAnExistingLog) {
  testing::TempRoot root;
  const fs::path& dir = root.path();
  fs::path log = dir / "launch.log";
  std::string line = shell_failure_line("no display");
  EXPECT_EQ(line, "ASLT Mod Manager error: no display");

  // While the log is missing, the append must not create it.
  append_line_if_exists(log, line);
  EXPECT_FALSE(fs::exists(log));

  // The launch log holds four lines (header, exe, cwd, args), so the appended error line makes
  // five newlines.
  write_launch_log(dir, {"/bin/asltmm"});
  append_line_if_exists(log, line);
  std::string content = *read_file(log);
  EXPECT_EQ(std::count(content.begin(), content.end(), '\n'), 5);
  EXPECT_NE(content.find("\nASLT Mod Manager error: no display\n"), std::string::npos);
}

}  // namespace
}  // namespace aslt
