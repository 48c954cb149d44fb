/*
 * Reads the test environment at each named point, killing or pausing the process when a variable
 * names that point.
 */
#include "util/test_stops.h"

#include <signal.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace aslt {

void test_stop_point(std::string_view name) {
  if (const char* stop = std::getenv("ASLTMM_TEST_STOP_AT"); stop && name == stop) {
    ::kill(::getpid(), SIGKILL);
    ::pause();
  }
  if (const char* hold = std::getenv("ASLTMM_TEST_HOLD_AT")) {
    std::string_view text(hold);
    size_t colon = text.rfind(':');
    if (colon == std::string_view::npos || text.substr(0, colon) != name) return;
    unsigned ms = 0;
    // The delay follows the last colon, so a name may hold colons; when no digits follow, ms stays
    // 0 and there is no wait.
    std::from_chars(text.data() + colon + 1, text.data() + text.size(), ms);
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  }
}

}  // namespace aslt
