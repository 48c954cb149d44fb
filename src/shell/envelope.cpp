#include "shell/envelope.h"

#include "util/json.h"

namespace aslt {

std::string reply_envelope(const Reply& r) {
  // Written around the value's own text rather than through a JSON object holding a copy of it: a list of
  // thousands of mods is not copied once more on the main thread. The bytes are those of the object's dump.
  std::string value = dump_compact(r.value);
  std::string text;
  text.reserve(value.size() + 20);
  text += r.resolved ? "{\"ok\":true,\"value\":" : "{\"ok\":false,\"error\":";
  text += value;
  text += '}';
  return text;
}

}  // namespace aslt
