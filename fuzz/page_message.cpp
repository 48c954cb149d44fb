// A message from the page: the channel's parse, then the arguments of a call as the dispatcher takes them for one
// command of the real table: the one the call names, else the one the first byte picks (so every argument reader is
// reached from any input).
#include "fuzz_check.h"
#include "lib/app_state.h"
#include "main/command_table.h"
#include "shell/page_message.h"

using namespace aslt;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::vector<Command>& table = command_table();
  PageMessage message = parse_page_message(fuzz_text(data + 1, size - 1));
  if (message.kind != PageMessage::Kind::Invoke) return 0;
  const Command* command = &table[data[0] % table.size()];
  for (const Command& c : table)
    if (c.name == message.call.name) command = &c;
  FUZZ_CHECK(!message.call.args.is_discarded());
  static AppState state;
  CommandContext ctx;
  ctx.state = &state;
  Result<Args> args = take_args(*command, message.call.args, ctx);
  if (!args) FUZZ_CHECK(!args.error().empty());
  return 0;
}
