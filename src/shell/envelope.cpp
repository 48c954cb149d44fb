#include "shell/envelope.h"

#include "util/json.h"

namespace aslt {

std::string reply_envelope(const Reply& r) {
  ojson e = r.resolved ? ojson{{"ok", true}, {"value", r.value}} : ojson{{"ok", false}, {"error", r.value}};
  return dump_compact(e);
}

}  // namespace aslt
