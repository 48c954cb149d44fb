/*
 * Builds the two commands on unrecognised entries of the mods folders. Both read the game path
 * from the shared state. The scan replies with the entry list; the adoption takes back a record
 * read by parse_unmanaged_entry and hands it with the scan steps to adopt_unmanaged.
 */
#include "mods/unmanaged_commands.h"

#include "lib/args.h"
#include "mods/adopt.h"
#include "mods/mod_reply.h"
#include "mods/unmanaged.h"

namespace aslt {

std::vector<Command> unmanaged_commands(const ScanSteps& steps) {
  CommandBody mods_scan_unmanaged = [](CommandContext& ctx, const Args&) {
    std::optional<std::string> game = ctx.state->game_path_copy();
    // Without a game path the scan answers an empty list, while the adoption answers a failure.
    if (!game) return Reply::ok(ojson::array());
    return Reply::ok(unmanaged_list_json(scan_unmanaged(*game)));
  };
  CommandBody mods_adopt_unmanaged = [steps](CommandContext& ctx, const Args& args) {
    const UnmanagedEntry& entry = args.record<UnmanagedEntry>("entry");
    std::optional<std::string> game = ctx.state->game_path_copy();
    if (!game) return respond_mod_result(ModResult::failure("Game path not set"));
    return respond_mod_result(adopt_unmanaged(*game, entry, steps));
  };
  return {
      {"mods_scan_unmanaged", CommandKind::Sync, {{"", ArgKind::State}}, mods_scan_unmanaged},
      {"mods_adopt_unmanaged", CommandKind::Sync,
       {{"", ArgKind::State}, {"entry", ArgKind::Record, record_parser(parse_unmanaged_entry)}}, mods_adopt_unmanaged},
  };
}

}  // namespace aslt
