/*
 * Assembles the Nexus command table. The two commands defined here check the stored key and list a
 * mod's files, and the binding, search and nxm sets are appended after them. Each command builds
 * its client from the key stored at call time and turns any failure into a text rejection.
 */
#include "nexus/commands.h"

#include <thread>

#include "nexus/binding_commands.h"
#include "nexus/command_client.h"
#include "nexus/command_config.h"
#include "nexus/endpoints.h"
#include "nexus/nxm_commands.h"
#include "nexus/record_json.h"
#include "nexus/search.h"
#include "nexus/search_commands.h"
#include "util/json_fields.h"

namespace aslt {
namespace {

Reply validate_key_command(CommandContext& ctx, const Args&) {
  Result<NexusClient> client = client_from_stored_key(ctx);
  if (!client.ok()) return Reply::reject_text(client.error());
  Result<ValidateResult> result = validate_key(*client);
  if (!result.ok()) return Reply::reject_text(result.error());
  return Reply::ok(validate_result_json(*result));
}

Reply list_files_command(CommandContext& ctx, const Args& args) {
  // The domain is resolved before the key is read, so an absent or empty domain argument falls
  // back to the settings' domain.
  std::string domain = domain_arg_or_default(ctx, args.opt_text("domain"));
  Result<NexusClient> client = client_from_stored_key(ctx);
  if (!client.ok()) return Reply::reject_text(client.error());
  Result<std::vector<NexusFileInfo>> files = fetch_mod_files(*client, domain, args.u64("modId"));
  if (!files.ok()) return Reply::reject_text(files.error());
  return Reply::ok(json_list(*files, file_entry_json));
}

}  // namespace

NexusSeams real_nexus_seams() {
  // The pause sleeps on the calling thread, so the update check holds its worker for the whole
  // pause.
  return NexusSeams{[](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); }, write_binding_file,
                    log_to_stderr};
}

std::vector<Command> nexus_commands(const ScanSteps& steps, const NexusSeams& seams) {
  std::vector<Command> table = {
      {"nexus_validate_key", CommandKind::Async, {}, validate_key_command},
      {"nexus_list_files", CommandKind::Async, {{"modId", ArgKind::U64}, {"domain", ArgKind::OptText}},
       list_files_command},
  };
  // One update-check guard is created per table and handed only to the binding commands.
  append_commands(table, binding_commands(steps, seams, std::make_shared<UpdateCheckGuard>()));
  append_commands(table, search_commands(steps, seams));
  append_commands(table, nxm_commands());
  return table;
}

}  // namespace aslt
