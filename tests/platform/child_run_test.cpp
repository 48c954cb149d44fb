#include "platform/child_run.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>

namespace aslt {
namespace {

TEST(RunInChild, BringsBackWhatTheCodeReturnedAndLeavesTheCallersMemoryAlone) {
  int touched = 0;
  ChildRun run = run_in_child([&] {
    touched = 1;
    return std::string("abc\0def", 7) + std::string(300000, 'x');  // longer than a pipe holds
  }, 1 << 20);
  ASSERT_EQ(run.end, ChildRun::End::Finished) << run.error;
  EXPECT_EQ(run.output, std::string("abc\0def", 7) + std::string(300000, 'x'));
  EXPECT_EQ(touched, 0);
}

TEST(RunInChild, ACrashOrAFailureOfTheCopyIsReportedAsSuch) {
  ChildRun crashed = run_in_child([]() -> std::string { std::abort(); }, 100);
  EXPECT_EQ(crashed.end, ChildRun::End::Crashed);
  EXPECT_EQ(crashed.signal, SIGABRT);
  // A read through a null pointer, as a library might do it: the copy ends by the signal even under a sanitizer.
  ChildRun faulted = run_in_child([]() -> std::string {
    volatile const char* nowhere = nullptr;
    return std::string(1, *nowhere);
  }, 100);
  EXPECT_EQ(faulted.end, ChildRun::End::Crashed);
  EXPECT_EQ(faulted.signal, SIGSEGV);

  ChildRun threw = run_in_child([]() -> std::string { throw std::runtime_error("no"); }, 100);
  EXPECT_EQ(threw.end, ChildRun::End::Failed);
  EXPECT_EQ(threw.error, "exit code 3");

  ChildRun long_output = run_in_child([] { return std::string(200000, 'y'); }, 1000);
  EXPECT_EQ(long_output.end, ChildRun::End::Failed);
  EXPECT_EQ(long_output.error, "output over 1000 bytes");
  EXPECT_TRUE(long_output.output.empty());
}

}  // namespace
}  // namespace aslt
