#include "shell/envelope.h"

#include "util/json_compact.h"

namespace aslt {

std::string reply_envelope(const Reply& r) {
  // Written around the value's own text rather than through a JSON object holding a copy of it: a list of
  // thousands of mods is not copied once more on the main thread. The bytes are those of the object's dump.
  std::string text = r.resolved ? "{\"ok\":true,\"value\":" : "{\"ok\":false,\"error\":";
  append_json_compact(r.value, text);
  text += '}';
  return text;
}

}  // namespace aslt
