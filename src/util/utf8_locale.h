#pragma once
// A UTF-8 character type for the calling thread, whatever locale the process runs in: libarchive decodes and
// encodes entry names through the thread's locale.
#include <locale.h>

namespace aslt {

// Switches the calling thread to "C.UTF-8" for its lifetime.
class Utf8LocaleScope {
 public:
  Utf8LocaleScope();
  ~Utf8LocaleScope();
  Utf8LocaleScope(const Utf8LocaleScope&) = delete;
  Utf8LocaleScope& operator=(const Utf8LocaleScope&) = delete;

 private:
  locale_t utf8_ = nullptr;
  locale_t previous_ = nullptr;
};

}  // namespace aslt
