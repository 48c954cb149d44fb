#include "util/utf8_locale.h"

namespace aslt {

Utf8LocaleScope::Utf8LocaleScope() {
  utf8_ = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
  if (utf8_) previous_ = ::uselocale(utf8_);
}

Utf8LocaleScope::~Utf8LocaleScope() {
  if (utf8_) {
    ::uselocale(previous_);
    ::freelocale(utf8_);
  }
}

}  // namespace aslt
