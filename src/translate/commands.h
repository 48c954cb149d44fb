#pragma once
// The translation command: translate_text.
#include <vector>

#include "lib/command.h"

namespace aslt {

std::vector<Command> translate_commands();

}  // namespace aslt
