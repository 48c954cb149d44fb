#include "nexus/commands.h"

#include "nexus/client.h"
#include "nexus/command_config.h"
#include "nexus/endpoints.h"
#include "nexus/record_json.h"

namespace aslt {
namespace {

// Each call builds its own client from the key stored now; nothing of the API is kept between calls.
Result<NexusClient> client_from_stored_key(const CommandContext& ctx) {
  Result<std::string> key = require_api_key(ctx);
  if (!key.ok()) return key;
  return build_nexus_client(*key);
}

Reply validate_key_command(CommandContext& ctx, const Args&) {
  Result<NexusClient> client = client_from_stored_key(ctx);
  if (!client.ok()) return Reply::reject_text(client.error());
  Result<ValidateResult> result = validate_key(*client);
  if (!result.ok()) return Reply::reject_text(result.error());
  return Reply::ok(validate_result_json(*result));
}

Reply list_files_command(CommandContext& ctx, const Args& args) {
  std::string domain = domain_arg_or_default(ctx, args.opt_text("domain"));
  Result<NexusClient> client = client_from_stored_key(ctx);
  if (!client.ok()) return Reply::reject_text(client.error());
  Result<std::vector<NexusFileInfo>> files = fetch_mod_files(*client, domain, args.u64("modId"));
  if (!files.ok()) return Reply::reject_text(files.error());
  ojson list = ojson::array();
  for (const NexusFileInfo& f : *files) list.push_back(file_entry_json(f));
  return Reply::ok(std::move(list));
}

}  // namespace

std::vector<Command> nexus_commands() {
  return {
      {"nexus_validate_key", CommandKind::Async, {}, validate_key_command},
      {"nexus_list_files", CommandKind::Async, {{"modId", ArgKind::U64}, {"domain", ArgKind::OptText}},
       list_files_command},
  };
}

}  // namespace aslt
