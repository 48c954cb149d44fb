#include "nexus/nxm_dispatch.h"

#include "lib/deep_link.h"
#include "lib/worker_pool.h"
#include "nexus/command_config.h"
#include "nexus/events.h"
#include "nexus/nxm_tasks.h"
#include "nexus/search.h"
#include "util/text.h"
#include "util/utf8.h"

namespace aslt {

NxmSeams real_nxm_seams() {
  return NxmSeams{log_to_stderr, nexus_domain_or_default,
                  [](CommandContext ctx, NxmLink link, std::optional<PendingRequest> pending) {
                    // The job runs detached; the context, the link and the pending request are
                    // moved into the task, so it owns them after dispatch returns.
                    run_on_worker([ctx, link = std::move(link), pending = std::move(pending)]() mutable {
                      dispatch_nxm_task(ctx, std::move(link), std::move(pending));
                    });
                  }};
}

void dispatch_nxm_url(CommandContext& ctx, const std::string& text, const NxmSeams& seams) {
  // Collections are tested before parsing, because their path has no mods/files pieces and would
  // otherwise be reported as unparseable.
  if (is_nxm_collection_link(text)) {
    seams.log("[nexus] dispatch_nxm_url: collection link refused: '" + link_for_log(text) + "'");
    send_event(ctx.events, link_error_event("暂不支持 Nexus 合集（Collections）链接"));
    return;
  }
  std::optional<NxmLink> link = parse_nxm_link(text);
  if (!link) {
    seams.log("[nexus] dispatch_nxm_url: failed to parse '" + link_for_log(text) + "'");
    send_event(ctx.events, link_error_event("无法解析 NXM 链接: " + excerpt(link_for_log(text))));
    return;
  }
  // Before any request: a mod of another game would land in this game's mods folder.
  const std::string game = seams.game_domain(ctx);
  // Example: a link for "AshenLattice" passes when the game domain is "ashenlattice"; only ASCII
  // letters are folded.
  if (ascii_lower(link->domain) != ascii_lower(game)) {
    seams.log("[nexus] dispatch_nxm_url: link for another game refused: domain=" + link_for_log(link->domain) +
              " (this game: " + game + ")");
    send_event(ctx.events, link_error_event(fill("此链接属于 {}，不是 {}", {link_for_log(link->domain), game})));
    return;
  }
  seams.log("[nexus] dispatch_nxm_url: domain=" + link_for_log(link->domain) + " mod_id=" +
            std::to_string(link->mod_id) + " file_id=" + std::to_string(link->file_id) +
            " has_key=" + (link->key ? "true" : "false"));
  std::optional<PendingRequest> pending = take_pending_request(link->domain, link->mod_id);
  seams.log(std::string("[nexus] dispatch_nxm_url: pending lookup -> ") + (pending ? "FOUND" : "NONE"));
  // The parsed link is moved into the job here and is not used afterwards.
  seams.start_job(ctx, std::move(*link), std::move(pending));
}

}  // namespace aslt
