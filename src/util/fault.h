#pragma once
// An internal fault (a broken invariant) ends the process at once: message on standard error, exit code 101.
#include <string>

namespace aslt {

[[noreturn]] void internal_fault(const std::string& message);

}  // namespace aslt
