#pragma once
// The reply of the commands that change mods.
#include "lib/command.h"
#include "mods/mod_info.h"

namespace aslt {

// A command that changes mods always resolves with its ModResult; failures travel inside it.
inline Reply respond_mod_result(ModResult result) { return Reply::ok(mod_result_json(std::move(result))); }

}  // namespace aslt
