#pragma once
// Whether a program is running: a fresh look at the process table on every call.
#include <string_view>

namespace aslt {

class ProcessList {
 public:
  virtual ~ProcessList() = default;
  // True when a live process carries the fragment (case-sensitive) in its short name or in the base name of its
  // first argument. Zombies and processes that vanish while they are looked at do not count.
  virtual bool any_named(std::string_view fragment) = 0;
};

}  // namespace aslt
