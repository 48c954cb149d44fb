/*
 * Serves the nexus_request_update command. It finds the scanned copy by its instance key and
 * refuses a Workshop copy or one with no binding sidecar. From the binding it builds the files
 * page address, records a pending update request stamped with the current time, tells the page it
 * is waiting and opens the address in a browser. The reply is ok once the request is recorded,
 * whether or not a browser opened.
 */
#include "nexus/update_request.h"

#include <unistd.h>

#include <cstdlib>

#include "mods/scan.h"
#include "nexus/client.h"
#include "nexus/command_mods.h"
#include "nexus/download_registry.h"
#include "nexus/events.h"
#include "platform/opener.h"
#include "platform/platform.h"
#include "platform/spawner.h"

namespace aslt {
namespace {

// The default handler first; when it fails and BROWSER is set, that program with the address as its only argument.
// Nothing is waited for and failures are not reported.
void open_in_browser(const CommandContext& ctx, const std::string& url) {
  // With no platform nothing is opened, yet the request stays recorded and the reply is still ok.
  if (!ctx.platform) return;
  if (ctx.platform->opener && ctx.platform->opener->open_uri(url).ok()) return;
  const char* browser = std::getenv("BROWSER");
  const char* path = std::getenv("PATH");
  // An empty BROWSER counts as unset.
  if (!browser || !*browser || !ctx.platform->spawner) return;
  // An unset PATH becomes an empty string, so a bare program name finds nothing.
  if (std::optional<std::filesystem::path> program = browser_program(browser, path ? path : ""))
    (void)ctx.platform->spawner->start_detached(*program, {url}, "/");
}

Reply request_update(CommandContext& ctx, const Args& args) {
  Result<ModInfo> mod = find_scanned_mod(ctx, {}, args.text("instanceKey"));
  if (!mod.ok()) return Reply::reject_text(mod.error());
  // Steam owns a Workshop copy's folder: an update from the site would move it and delete it.
  if (mod->is_workshop) return Reply::reject_text("创意工坊 mod 请在 Steam 中更新");
  std::optional<NexusBindingFile> binding = read_binding_file(mod_sidecar_path(*mod));
  if (!binding) return Reply::reject_text("该 mod 尚未关联到 Nexus");
  const std::string url = files_page_url(*binding);
  register_pending_request(PendingRequest{mod->instance_key, binding->domain, binding->mod_id,
                                          std::chrono::system_clock::now()});
  send_event(ctx.events, update_request_waiting_event(mod->instance_key, binding->mod_id, binding->domain, url));
  open_in_browser(ctx, url);
  return Reply::ok();
}

}  // namespace

std::string files_page_url(const NexusBindingFile& binding) {
  std::string page = nexus_site_base() + "/" + binding.domain + "/mods/" + std::to_string(binding.mod_id);
  // For domain "skyrim", mod 42 and cached latest file 7 this gives
  // <base>/skyrim/mods/42?tab=files&file_id=7&nmm=1.
  if (binding.cache && binding.cache->latest_file_id)
    return page + "?tab=files&file_id=" + std::to_string(*binding.cache->latest_file_id) + "&nmm=1";
  return page + "?tab=files&nmm=1";
}

std::optional<std::filesystem::path> browser_program(const std::string& browser, const std::string& path_variable) {
  // Any slash makes the value a path, returned without checking that it exists or runs.
  if (browser.find('/') != std::string::npos) return std::filesystem::path(browser);
  size_t start = 0;
  // The `<=` lets the piece after the last colon be tried. Empty pieces are skipped rather than
  // read as the current folder. For "/usr/bin::/bin", /usr/bin is tried, then /bin.
  while (start <= path_variable.size()) {
    size_t end = path_variable.find(':', start);
    if (end == std::string::npos) end = path_variable.size();
    std::string dir = path_variable.substr(start, end - start);
    start = end + 1;
    if (dir.empty()) continue;
    std::filesystem::path candidate = std::filesystem::path(dir) / browser;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return std::nullopt;
}

// Only instanceKey is read by name; the two unnamed arguments supply the app and the state.
Command update_request_command() {
  return {"nexus_request_update",
          CommandKind::Async,
          {{"", ArgKind::App}, {"", ArgKind::State}, {"instanceKey", ArgKind::Text}},
          request_update};
}

}  // namespace aslt
