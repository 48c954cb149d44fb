#pragma once
// Runs one command of a table on the calling thread, as the dispatcher would (arguments taken first), also an
// asynchronous one.
#include <string>
#include <vector>

#include "lib/command.h"
#include "lib/dispatcher.h"
#include "main/command_table.h"
#include "util/fault.h"

namespace aslt::fakes {

inline Reply call_command(const std::vector<Command>& table, const std::string& name, const json& args,
                          CommandContext& ctx) {
  for (const Command& c : table) {
    if (c.name != name) continue;
    Result<Args> taken = take_args(c, args, ctx);
    if (!taken.ok()) return Reply::reject_text(taken.error());
    return c.body(ctx, taken.value());
  }
  internal_fault("no command " + name);
}

// A command of the program's own table.
inline Reply call_command(const std::string& name, const json& args, CommandContext& ctx) {
  return call_command(command_table(), name, args, ctx);
}

}  // namespace aslt::fakes
