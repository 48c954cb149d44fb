#include "util/utf8_locale.h"

namespace aslt {
namespace {

// Made once: newlocale reads the locale's files each time, and a locale may serve several threads at once.
locale_t utf8_locale() {
  static const locale_t made = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
  return made;
}

}  // namespace

Utf8LocaleScope::Utf8LocaleScope() {
  utf8_ = utf8_locale();
  if (utf8_) previous_ = ::uselocale(utf8_);
}

Utf8LocaleScope::~Utf8LocaleScope() {
  if (utf8_) ::uselocale(previous_);
}

}  // namespace aslt
