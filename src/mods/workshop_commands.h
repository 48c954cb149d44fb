#pragma once
// The Workshop command of the mod library: fetch_workshop_details.
#include "lib/command.h"

namespace aslt {

Command fetch_workshop_details_command();

}  // namespace aslt
