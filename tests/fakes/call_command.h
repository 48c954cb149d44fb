#pragma once
// Runs one command of the table on the calling thread, as the dispatcher would (arguments taken first), also an
// asynchronous one.
#include <string>

#include "lib/command.h"
#include "lib/dispatcher.h"
#include "main/command_table.h"
#include "util/fault.h"

namespace aslt::fakes {

inline Reply call_command(const std::string& name, const json& args, CommandContext& ctx) {
  for (const Command& c : command_table()) {
    if (c.name != name) continue;
    Result<Args> taken = take_args(c, args, ctx);
    if (!taken.ok()) return Reply::reject_text(taken.error());
    return c.body(ctx, taken.value());
  }
  internal_fault("no command " + name);
}

}  // namespace aslt::fakes
