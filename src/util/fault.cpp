#include "util/fault.h"

#include <unistd.h>

#include <cstdio>

namespace aslt {

void internal_fault(const std::string& message) {
  std::fprintf(stderr, "internal fault: %s\n", message.c_str());
  std::fflush(stderr);
  _exit(101);
}

}  // namespace aslt
