/*
 * Builds the command table for binding and refreshing mods. Each command first finds its mod or
 * mods through a scan, then works on the mod's sidecar: bind writes a new binding, unbind deletes
 * it, the refreshes fetch page data and rewrite the cache, and the list reads only what the scan
 * found. The refreshes need the stored key and ask the shared guard before any request, and a
 * rate-limited reply is handed to the guard, whose message becomes the reply.
 */
#include "nexus/binding_commands.h"

#include "nexus/command_client.h"
#include "nexus/command_config.h"
#include "nexus/command_mods.h"
#include "nexus/page_data.h"
#include "nexus/update_check.h"
#include "util/text.h"

namespace aslt {
namespace {

// The reply of a bind or a refresh: ok true and error null, since every failure rejects.
ojson binding_reply(const NexusBindingFile& binding, const std::optional<bool>& update_available) {
  // updateAvailable is left out when not given: bind passes nothing, refresh-one passes the
  // computed flag.
  ojson out = ojson::object();
  out["ok"] = true;
  out["binding"] = binding_file_json(binding);
  if (update_available) out["updateAvailable"] = *update_available;
  out["error"] = nullptr;
  return out;
}

}  // namespace

std::vector<Command> binding_commands(const ScanSteps& steps, const NexusSeams& seams,
                                      std::shared_ptr<UpdateCheckGuard> guard) {
  CommandBody bind = [steps, seams](CommandContext& ctx, const Args& args) {
    Result<ModInfo> mod = find_scanned_mod(ctx, steps, args.text("instanceKey"));
    if (!mod.ok()) return Reply::reject_text(mod.error());
    std::string domain = domain_arg_or_default(ctx, args.opt_text("domain"));
    uint64_t mod_id = args.u64("modId");
    // Page data where it can be had; the binding is made without it otherwise.
    std::optional<NexusCacheFile> cache;
    // A missing key, a failed client or a failed fetch does not stop the bind; none of them is
    // reported, and bind does not ask the guard.
    if (Result<NexusClient> client = client_from_stored_key(ctx); client.ok()) {
      if (Result<NexusCacheFile> fetched = fetch_page_data(*client, domain, mod_id); fetched.ok())
        cache = std::move(*fetched);
    }
    NexusBindingFile binding = new_binding(domain, mod_id, std::move(cache));
    Status written = seams.write_binding(mod_sidecar_path(*mod), binding);
    if (!written.ok()) return Reply::reject_text(sidecar_write_error(written));
    return Reply::ok(binding_reply(binding, std::nullopt));
  };

  CommandBody unbind = [steps](CommandContext& ctx, const Args& args) {
    Result<ModInfo> mod = find_scanned_mod(ctx, steps, args.text("instanceKey"));
    if (!mod.ok()) return Reply::reject_text(mod.error());
    // A sidecar that is already gone counts as success, so unbinding twice is not an error.
    Status removed = remove_file_if_exists(mod_sidecar_path(*mod));
    if (!removed.ok()) return Reply::reject_text(fill("删除 sidecar 失败: {}", {removed.error()}));
    return Reply::ok();
  };

  CommandBody refresh_one = [steps, seams, guard](CommandContext& ctx, const Args& args) {
    Result<ModInfo> mod = find_scanned_mod(ctx, steps, args.text("instanceKey"));
    if (!mod.ok()) return Reply::reject_text(mod.error());
    fs::path sidecar = mod_sidecar_path(*mod);
    // The sidecar is read directly, without the legacy fallback of read_mod_binding.
    std::optional<NexusBindingFile> binding = read_binding_file(sidecar);
    if (!binding) return Reply::reject_text("该 mod 尚未关联到 Nexus");
    Result<NexusClient> client = client_from_stored_key(ctx);
    if (!client.ok()) return Reply::reject_text(client.error());
    // The key is checked before the guard, and the guard before any request, so a refused check
    // sends nothing.
    if (std::optional<std::string> refused = guard->refusal(now_seconds())) return Reply::reject_text(*refused);
    Result<NexusCacheFile> cache = fetch_page_data(*client, binding->domain, binding->mod_id);
    // A failed fetch that met a rate-limit reply is reported through the guard, so its message
    // replaces the fetch error.
    if (!cache.ok() && client->rate_limit_refusal)
      return Reply::reject_text(guard->refuse_after(*client->rate_limit_refusal, now_seconds()));
    if (!cache.ok()) return Reply::reject_text(cache.error());
    binding->cache = std::move(*cache);  // the rest of the binding stays as it was
    Status written = seams.write_binding(sidecar, *binding);
    if (!written.ok()) return Reply::reject_text(sidecar_write_error(written));
    // The flag compares the new cache with the scanned mod's version, or with the installed file
    // id when both ids are known.
    return Reply::ok(binding_reply(*binding, is_update_available(mod->version, *binding)));
  };

  // The start-up check and the two buttons may ask at the same time: they share one run.
  CommandBody refresh_all = [steps, seams, guard](CommandContext& ctx, const Args&) {
    return guard->run_or_join([&] {
      Result<std::vector<ModInfo>> mods = scan_game_mods(ctx, steps);
      if (!mods.ok()) return Reply::reject_text(mods.error());
      // The key is checked even when no mod is bound, so that a missing key is reported before any event.
      Result<NexusClient> client = client_from_stored_key(ctx);
      if (!client.ok()) return Reply::reject_text(client.error());
      if (std::optional<std::string> refused = guard->refusal(now_seconds())) return Reply::reject_text(*refused);
      return Reply::ok(
          refresh_all_items_json(refresh_bound_mods(*client, bound_mods(*mods), ctx.events, seams, *guard)));
    });
  };

  CommandBody list_updatable = [steps](CommandContext& ctx, const Args&) {
    // No key or request is needed: the list comes from what the scan read.
    Result<std::vector<ModInfo>> mods = scan_game_mods(ctx, steps);
    if (!mods.ok()) return Reply::reject_text(mods.error());
    return Reply::ok(updatable_mods_json(collect_updatable_mods(*mods)));
  };

  const ArgSpec state{"", ArgKind::State};
  const ArgSpec instance_key{"instanceKey", ArgKind::Text};
  // Bind and the refreshes may make requests and are Async; unbind and the list make none and are
  // Sync. Only refresh_all also takes the app argument.
  return {
      {"nexus_bind_mod", CommandKind::Async,
       {state, instance_key, {"modId", ArgKind::U64}, {"domain", ArgKind::OptText}}, bind},
      {"nexus_unbind_mod", CommandKind::Sync, {state, instance_key}, unbind},
      {"nexus_refresh_one", CommandKind::Async, {state, instance_key}, refresh_one},
      {"nexus_refresh_all", CommandKind::Async, {{"", ArgKind::App}, state}, refresh_all},
      {"nexus_list_updatable", CommandKind::Sync, {state}, list_updatable},
  };
}

}  // namespace aslt
