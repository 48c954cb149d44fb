#include "nexus/command_config.h"

#include "config/config.h"
#include "nexus/client.h"
#include "platform/credential_store.h"

namespace aslt {

namespace {

Config settings(const CommandContext& ctx) { return load_config(credential_store_of(ctx.platform)); }

}  // namespace

Result<std::string> require_api_key(const CommandContext& ctx) {
  // On a worker: the store may be asked again (a locked one shows its unlock prompt) and is waited for.
  Config config = load_config_waiting(credential_store_of(ctx.platform));
  if (std::optional<std::string> problem = key_store_problem(config)) return make_error(*problem);
  return require_api_key(config.nexus_api_key);
}

std::string nexus_domain_or_default(const CommandContext& ctx) { return effective_nexus_domain(settings(ctx)); }

std::string domain_arg_or_default(const CommandContext& ctx, const std::optional<std::string>& domain) {
  if (domain && !domain->empty()) return *domain;
  return nexus_domain_or_default(ctx);
}

}  // namespace aslt
