#pragma once
// The messages the page's injected script posts to the shell: a request to move the window, or a command call.
#include <string_view>

#include "lib/dispatcher.h"

namespace aslt {

struct PageMessage {
  enum class Kind { Malformed, Drag, Invoke };
  Kind kind = Kind::Malformed;
  Call call;  // the command call, for Invoke
};

// One JSON text: an object whose "kind" is "drag", or "invoke" with a text "cmd" (and the call's "args"). Anything
// else, or nesting deeper than the shared parser takes (which also keeps the later copies of the value shallow), is
// malformed.
PageMessage parse_page_message(std::string_view text);

}  // namespace aslt
