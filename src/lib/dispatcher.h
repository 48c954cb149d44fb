#pragma once
// Matches a call from the page against the command table, takes its arguments, runs its body on the main thread
// (synchronous commands) or on a worker (asynchronous ones) and sends exactly one reply.
#include <functional>
#include <string>
#include <vector>

#include "lib/command.h"

namespace aslt {

using ReplyFn = std::function<void(Reply)>;

struct Call {
  std::string name;
  json args;  // the call's JSON object
};

// Takes the arguments of one call in the command's order; the first one that cannot be taken gives the rejection.
Result<Args> take_args(const Command& command, const json& args, const CommandContext& ctx);

class Dispatcher {
 public:
  Dispatcher(const std::vector<Command>& table, CommandContext ctx);

  // False when no command has this name (the shell then rejects with "Command <name> not found"). Otherwise the
  // reply function is called exactly once: on this thread for a synchronous command, on a worker otherwise.
  bool invoke_handler(Call call, ReplyFn reply);

  // The text the shell rejects an unknown command with.
  static std::string not_found_text(const std::string& name);

 private:
  const std::vector<Command>& table_;
  CommandContext ctx_;
};

}  // namespace aslt
