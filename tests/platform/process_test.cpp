/*
 * Runs real child processes through run_process and checks what its result records: both captured
 * outputs, the exit code, a time-out, a start failure, and how the output cap, environment changes
 * and working folder act. Each test fills one options struct with designated fields and inspects
 * the returned fields.
 */
#include "platform/process.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace aslt {
namespace {

TEST(RunProcess, CapturesBothOutputsEvenWhenTheyAreLarge) {
  // 1 MiB on each output: a runner that reads one pipe to its end before the other would stall here.
  auto r = run_process({.argv = {"sh", "-c", "head -c 1048576 /dev/zero; head -c 1048576 /dev/zero >&2; exit 3"}});
  ASSERT_TRUE(r.started);
  EXPECT_EQ(r.exit_code, 3);
  EXPECT_EQ(r.out.size(), 1048576u);
  EXPECT_EQ(r.err.size(), 1048576u);
}

// Output past max_output_bytes is still read and dropped, so the child is not blocked and exits 0;
// only the first 1 MiB of zeros is kept, and the later "tail" line is lost.
TEST(RunProcess, KeepsAtMostTheCapOfEachOutputAndStillDrainsTheRest) {
  auto r = run_process({.argv = {"sh", "-c", "head -c 3000000 /dev/zero; echo tail; echo err >&2"},
                        .max_output_bytes = 1048576});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, std::string(1048576, '\0'));
  EXPECT_EQ(r.err, "err\n");
}

TEST(RunProcess, EnvironmentChangesSetAndRemove) {
  // Set here first so its removal through a nullopt change can be seen; ${VAR-unset} prints
  // "unset" only when the variable is absent, not when it is empty.
  setenv("ASLT_PROCESS_TEST_GONE", "x", 1);
  auto r = run_process({.argv = {"sh", "-c", "printf '%s|%s' \"$ASLT_SET\" \"${ASLT_PROCESS_TEST_GONE-unset}\""},
                        .env_changes = {{"ASLT_SET", "v a"}, {"ASLT_PROCESS_TEST_GONE", std::nullopt}}});
  EXPECT_EQ(r.out, "v a|unset");
}

TEST(RunProcess, TimeLimitEndsTheChild) {
  for (bool capture : {true, false}) {
    // The same limit must hold both with and without captured output.
    auto r = run_process({.argv = {"sleep", "10"}, .timeout_ms = 200, .capture_output = capture});
    EXPECT_TRUE(r.started);
    EXPECT_TRUE(r.timed_out) << capture;
    EXPECT_FALSE(r.exit_code);
    EXPECT_LT(r.seconds, 5);
  }
  // Outputs closed early do not end the wait without a limit.
  auto r = run_process({.argv = {"sh", "-c", "exec >&- 2>&-; sleep 10"}, .timeout_ms = 200});
  EXPECT_TRUE(r.timed_out);
  EXPECT_LT(r.seconds, 5);
}

TEST(RunProcess, MissingProgramAndWorkingFolder) {
  auto missing = run_process({.argv = {"/no/such/program"}});
  EXPECT_FALSE(missing.started);
  EXPECT_EQ(missing.start_error, "No such file or directory");
  auto r = run_process({.argv = {"pwd"}, .cwd = "/tmp"});
  EXPECT_EQ(r.out, "/tmp\n");
}

}  // namespace
}  // namespace aslt
