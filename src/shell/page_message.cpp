/*
 * Parses the page's JSON text into a PageMessage and leaves the kind Malformed on any failed
 * check. A drag needs only its kind. An invoke needs a string cmd, and its args are copied when
 * present.
 */
#include "shell/page_message.h"

#include "util/json.h"

namespace aslt {

PageMessage parse_page_message(std::string_view text) {
  PageMessage out;
  Result<JsonDocument> doc = parse_json_document(text);
  if (!doc.ok() || !doc->value.is_object()) return out;
  const json& message = doc->value;
  auto kind = message.find("kind");
  if (kind == message.end() || !kind->is_string()) return out;
  if (*kind == "drag") {
    out.kind = PageMessage::Kind::Drag;
    return out;
  }
  auto cmd = message.find("cmd");
  if (*kind != "invoke" || cmd == message.end() || !cmd->is_string()) return out;
  out.kind = PageMessage::Kind::Invoke;
  out.call.name = cmd->get<std::string>();
  if (auto args = message.find("args"); args != message.end()) out.call.args = *args;
  return out;
}

}  // namespace aslt
