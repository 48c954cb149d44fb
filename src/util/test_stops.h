#pragma once
// Named points in the steps that move a player's files, where a test can stop the process as a crash or a kill
// would, or hold it for a while. Only the environment of a test run names a point: ASLTMM_TEST_STOP_AT=<name>
// ends the process there with SIGKILL, ASLTMM_TEST_HOLD_AT=<name>:<milliseconds> sleeps there. A normal start sets
// neither, and then a point does nothing.
#include <string_view>

namespace aslt {

void test_stop_point(std::string_view name);

}  // namespace aslt
