#pragma once
// The one JSON text a command's reply travels to the page in: {"ok":true,"value":…} or {"ok":false,"error":…}.
#include <string>

#include "lib/command.h"

namespace aslt {

std::string reply_envelope(const Reply& r);

}  // namespace aslt
