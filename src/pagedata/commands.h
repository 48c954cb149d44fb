#pragma once
// The commands of the page's own collections: profiles_load, profiles_save, translations_load, translations_save.
#include <vector>

#include "lib/command.h"

namespace aslt {

std::vector<Command> page_data_commands();

}  // namespace aslt
