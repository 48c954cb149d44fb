// The /proc process check on a fake tree laid out like /proc, and once on the real one.
#include "platform/process_list_linux.h"

#include <gtest/gtest.h>

#include "fakes/temp_tree.h"

namespace aslt {
namespace {

// One entry of the fake tree: pid names the folder, and each optional file is written only when
// set.
struct Proc {
  std::string pid;
  std::optional<std::string> comm, cmdline, stat;  // nothing: the file is missing (the process went away)
};

// Builds a stat line in the /proc layout: pid, the short name in parentheses, the one-letter
// state, then fixed filler fields. The cases with ") " inside the name expect the state to be
// taken after the last ")", not the first.
std::string stat_line(const std::string& pid, const std::string& comm, char state) {
  return pid + " (" + comm + ") " + state + " 1 1 1 0 -1 4194560 100 0 0 0 5 2 0 0 20 0 1 0 300 1000 10\n";
}

TEST(ProcProcessList, FindsTheGameByShortNameOrArgv0) {
  using S = std::string;
  // Command lines are built with explicit lengths because /proc separates argv entries with NUL
  // bytes, which a plain literal would end at. This process never carries the game's name, so any
  // match must come from another entry.
  const Proc init{"1", "systemd\n", S("/sbin/init\0splash\0", 19), stat_line("1", "systemd", 'S')};
  struct Case {
    const char* name;
    std::vector<Proc> procs;
    bool found;
  };
  const Case cases[] = {
      {"no game", {init}, false},
      {"a native build (short name cut to 15 bytes)",
       {init, {"20", "AshenLattice.x8\n", S("./AshenLattice.x86_64\0", 22), stat_line("20", "AshenLattice.x8", 'R')}},
       true},
      {"a Windows argv[0] under Proton",
       {init, {"30", "wine64-preload\n", S("Z:\\games\\AL\\AshenLattice.exe\0-x\0", 32), stat_line("30", "wine64-preload", 'S')}},
       true},
      {"a longer name that contains it", {{"31", "MyAshenLatticeX\n", S(""), stat_line("31", "MyAshenLatticeX", 'S')}}, true},
      {"letter case differs", {{"32", "ashenlattice\n", S("/opt/ashenlattice\0", 18), stat_line("32", "ashenlattice", 'S')}},
       false},
      {"only a folder of argv[0] has the name",
       {{"33", "run.sh\n", S("/home/u/AshenLattice/run.sh\0", 28), stat_line("33", "run.sh", 'S')}}, false},
      {"only a later argument has the name",
       {{"34", "gdb\n", S("/usr/bin/gdb\0AshenLattice\0", 26), stat_line("34", "gdb", 'S')}}, false},
      {"a zombie", {{"40", "AshenLattice.x8\n", S(""), stat_line("40", "AshenLattice.x8", 'Z')}}, false},
      {"a dead entry", {{"41", "AshenLattice.x8\n", S(""), stat_line("41", "AshenLattice.x8", 'X')}}, false},
      {"a zombie and a live game",
       {{"40", "AshenLattice.x8\n", S(""), stat_line("40", "AshenLattice.x8", 'Z')},
        {"42", "AshenLattice.x8\n", S(""), stat_line("42", "AshenLattice.x8", 'S')}},
       true},
      {"a short name with \") \": live behind it", {{"50", "AshenLattice) Z\n", S(""), stat_line("50", "AshenLattice) Z", 'R')}},
       true},
      {"a short name with \") \": a zombie behind it",
       {{"51", "AshenLattice) R\n", S(""), stat_line("51", "AshenLattice) R", 'Z')}}, false},
      {"gone before its state was read", {{"60", "AshenLattice.x8\n", S(""), std::nullopt}}, false},
      {"gone entirely", {{"61", std::nullopt, std::nullopt, std::nullopt}}, false},
      {"not a process folder", {{"self", "AshenLattice.x8\n", S(""), stat_line("1", "AshenLattice.x8", 'R')}}, false},
  };
  // Each case gets a fresh temporary root, so the entries of one case never reach the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempRoot root;
    for (const Proc& p : c.procs) {
      std::filesystem::create_directories(root / p.pid);
      if (p.comm) testing::write_text(root / p.pid / "comm", *p.comm);
      if (p.cmdline) testing::write_text(root / p.pid / "cmdline", *p.cmdline);
      if (p.stat) testing::write_text(root / p.pid / "stat", *p.stat);
    }
    // A folder without a comm, cmdline or stat file is left as the missing file it stands for.
    EXPECT_EQ(ProcProcessList(root.path()).any_named("AshenLattice"), c.found);
  }
  // A root that does not exist reports false rather than failing.
  EXPECT_FALSE(ProcProcessList("/nonexistent-proc").any_named("AshenLattice"));
}

TEST(ProcProcessList, AGameWhoseFirstThreadEndedCountsWhileAnotherThreadRuns) {
  // /proc/<pid>/stat reads "zombie" once the first thread has exited; the other threads' states are in task/.
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, char>> threads;  // task/<tid> and its state
    bool found;
  };
  const Case cases[] = {
      {"another thread runs", {{"70", 'Z'}, {"71", 'S'}}, true},
      {"every thread has ended", {{"70", 'Z'}, {"71", 'X'}}, false},
      {"no task folder", {}, false},
  };
  // The main stat always reads Z here, so the outcome rests on the task/<tid> states only: a
  // thread in state S makes the game count, while Z and X threads or no task folder leave it not
  // found.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempRoot root;
    std::filesystem::create_directories(root / "70");
    testing::write_text(root / "70" / "comm", "AshenLattice.x8\n");
    testing::write_text(root / "70" / "stat", stat_line("70", "AshenLattice.x8", 'Z'));
    for (const auto& [tid, state] : c.threads) {
      std::filesystem::create_directories(root / "70" / "task" / tid);
      testing::write_text(root / "70" / "task" / tid / "stat", stat_line(tid, "AshenLattice.x8", state));
    }
    EXPECT_EQ(ProcProcessList(root.path()).any_named("AshenLattice"), c.found);
  }
}

TEST(ProcProcessList, TheRealProcSeesThisTestByItsArgv0) {
  // The short name holds only the first 15 bytes ("test_platform_p"), so this is found through argv[0].
  ProcProcessList real;
  EXPECT_TRUE(real.any_named("process_list"));
  // The control byte in the name keeps any real process from matching by chance.
  EXPECT_FALSE(real.any_named("no process has this name \x01"));
}

}  // namespace
}  // namespace aslt
