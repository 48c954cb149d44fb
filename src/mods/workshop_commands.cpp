#include "mods/workshop_commands.h"

#include "mods/workshop_details.h"

namespace aslt {

// Runs on a worker: the helper may take up to its limit.
Command fetch_workshop_details_command() {
  return {"fetch_workshop_details", CommandKind::Async, {{"workshopId", ArgKind::Text}},
          [](CommandContext&, const Args& args) {
            return Reply::ok(workshop_details_json(fetch_workshop_details(args.text("workshopId"))));
          }};
}

}  // namespace aslt
