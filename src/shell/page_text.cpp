#include "shell/page_text.h"

namespace aslt {

JSCValue* page_text_value(JSCContext* js, const std::string& text) {
  // From bytes, an ASCII text (most of a mod list) is taken as it is; jsc_value_new_string would first convert
  // every byte of it to UTF-16 and only then find that it is ASCII.
  GBytes* bytes = g_bytes_new_static(text.data(), text.size());
  JSCValue* value = jsc_value_new_string_from_bytes(js, bytes);
  g_bytes_unref(bytes);
  return value;
}

}  // namespace aslt
