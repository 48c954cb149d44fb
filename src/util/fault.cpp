/*
 * Reports a broken invariant on standard error, then ends the process.
 */
#include "util/fault.h"

#include <unistd.h>

#include <cstdio>

namespace aslt {

void internal_fault(const std::string& message) {
  std::fprintf(stderr, "internal fault: %s\n", message.c_str());
  std::fflush(stderr);
  // _exit skips stdio flushing, hence the fflush before it.
  _exit(101);
}

}  // namespace aslt

#include "util/result.h"

namespace aslt {

void passed_on_a_value() { internal_fault("a successful result was passed on as a failure"); }

}  // namespace aslt
