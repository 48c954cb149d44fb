/*
 * Carries out the job behind an nxm link: it decides whether the link updates a bound mod or
 * installs a new one, downloads the file, installs it and writes the binding sidecar beside the
 * installed copy, sending page events at each stage. find_job_target chooses the target.
 * run_nxm_job claims the key's download flags and a permit, runs handle_nxm or
 * handle_nxm_fresh_install, discards the download folder, and reports any error not yet sent.
 * Errors made with kHandledPrefix have already gone to the page as events. FlowEnv carries the
 * context, download settings, scan steps, logger, clock and move function that the handlers use.
 */
#include "nexus/update_flow.h"

#include <chrono>
#include <mutex>
#include <set>

#include "lib/main_window.h"
#include "mods/folders.h"
#include "mods/install.h"
#include "mods/install_lock.h"
#include "mods/manifest.h"
#include "mods/recovery.h"
#include "mods/update_swap.h"
#include "nexus/binding.h"
#include "nexus/client.h"
#include "nexus/command_config.h"
#include "nexus/download_files.h"
#include "nexus/endpoints.h"
#include "nexus/events.h"
#include "nexus/installed_copy.h"
#include "nexus/reply_readers.h"
#include "nexus/scan_step.h"
#include "nexus/search.h"
#include "util/files.h"
#include "util/text.h"
#include "util/tree_copy.h"

namespace aslt {
namespace {

std::string ids_text(const NxmLink& link) {
  return "mod_id=" + std::to_string(link.mod_id) + " file_id=" + std::to_string(link.file_id);
}

// Reads the stored key on every call. Without a key, the job fails with require_api_key's error.
Result<NexusClient> job_client(const FlowEnv& env) {
  Result<std::string> key = require_api_key(env.ctx);
  if (!key.ok()) return key;
  return build_nexus_client(*key);
}

// Any fetch failure becomes nullopt. find_job_target then keeps the link as an update of the bound
// mod, and chosen_file_name works without the list.
std::optional<std::vector<NexusFileInfo>> read_main_files(const NexusClient& client, const NxmLink& link) {
  Result<std::vector<NexusFileInfo>> files = fetch_mod_files(client, link.domain, link.mod_id);
  if (!files.ok()) return std::nullopt;
  return std::move(*files);
}

// The job saw its cancel flag: no retry is kept, and the page drops the entry.
Status cancelled(const FlowEnv& env, const std::string& key) {
  forget_retry_job(key);
  send_event(env.ctx.events, update_cancel_event(key));
  return make_error(kHandledCancelled);
}

// The download with its three outcomes; the file's path on success.
Result<fs::path> download_archive(const FlowEnv& env, const std::string& flow, const NxmLink& link,
                                  const std::string& key, const std::string& url, const std::string& name,
                                  const SharedFlags& flags) {
  // A cancel seen before the download starts ends the job without recording a retry.
  if (flags->cancel) return cancelled(env, key);
  // The retry record lives while the download runs and is removed on success or cancel. After a
  // failed download it stays, so the job can be retried.
  remember_retry_job(key, link);
  DownloadResult got = download_to_temp(env.download, key, url, name, flags);
  if (!got.ok()) {
    // A download stopped by the cancel flag comes back as a failure whose message is
    // kCancelledText. Only that text tells it apart from a real failure.
    if (got.failure.message == kCancelledText) return cancelled(env, key);
    emit_update_error(env, key, got.failure.message, got.failure.retryable);
    // The prefix marks the error as already sent to the page, so run_nxm_job does not send it a
    // second time.
    return make_error(kHandledPrefix + got.failure.message);
  }
  forget_retry_job(key);
  env.log("[nexus] " + flow + ": download finished -> " + path_text(*got.path));
  return *got.path;
}

// Page data for the binding after an update; never fails the job.
void refresh_page_data(const NexusClient& client, const NxmLink& link, NexusBindingFile& binding) {
  // Nothing changes when the latest main file cannot be fetched. When it can be fetched but the
  // mod info cannot, an existing cache only has its latest-file fields replaced, and they are
  // cleared when there is no main file. A binding without a cache then stays without one.
  Result<std::optional<NexusFileInfo>> latest = fetch_latest_main_file(client, link.domain, link.mod_id);
  if (!latest.ok()) return;
  Result<NexusModInfo> info = fetch_mod_info(client, link.domain, link.mod_id);
  if (info.ok()) {
    binding.cache = build_nexus_cache(*info, *latest);
    return;
  }
  if (!binding.cache) return;
  const std::optional<NexusFileInfo>& f = *latest;
  binding.cache->latest_file_id = f ? std::optional<uint64_t>(f->file_id) : std::nullopt;
  binding.cache->latest_file_name = f ? f->file_name : std::nullopt;
  binding.cache->latest_version = f ? f->version : std::nullopt;
  binding.cache->latest_uploaded_timestamp = f ? f->uploaded_timestamp : std::nullopt;
}

// Writes the binding beside the copy the installer made; a copy that cannot be found gets none (a sidecar at the
// old place would bring an empty folder back). Both are logged. The copy's key, when found.
std::optional<std::string> bind_installed_copy(const FlowEnv& env, const std::string& flow, const std::string& game,
                                               const std::vector<std::string>& created,
                                               const std::optional<std::string>& old_folder_name,
                                               const NexusBindingFile& binding) {
  // The game's mods are scanned again after the install, so the copy is looked for where it now
  // lies. pick_installed_copy chooses using the names the installer created and the old folder
  // name.
  std::vector<ModInfo> mods = scan_mods(game, env.steps);
  std::optional<ModInfo> copy =
      pick_installed_copy(mods, std::set<std::string>(created.begin(), created.end()), old_folder_name);
  if (!copy) {
    env.log("[nexus] " + flow + ": WARNING — could not locate the installed mod folder; no sidecar written");
    return std::nullopt;
  }
  fs::path sidecar = nexus_sidecar_path(copy->path, copy->folder_name, copy->is_folder);
  env.log("[nexus] " + flow + ": writing sidecar to " + path_text(sidecar) + " (folder_name=" + copy->folder_name +
          ")");
  // A failed write is only logged. The copy's key is still returned, so the done event names the
  // copy.
  if (Status written = write_binding_file(sidecar, binding); !written)
    env.log("[nexus] " + flow + ": WARNING — sidecar write failed: " + written.error());
  return copy->instance_key;
}

// Writes the binding beside the copy that an installation's stage holds, chosen among the stage's new names as
// after the installation; the copy's folder name when one was written.
std::optional<std::string> bind_staged_copy(const fs::path& tree, const std::vector<std::string>& new_names,
                                            const std::string& old_folder_name, const NexusBindingFile& binding) {
  // The stage is read as a mods folder of its own, and entries that do not read as a mod are left
  // out.
  ModsFolder staged(tree);
  std::vector<ModInfo> records;
  for (size_t i = 0; i < staged.entries().size(); ++i)
    if (std::optional<ModInfo> mod = staged.read(i, true)) records.push_back(std::move(*mod));
  std::optional<ModInfo> copy =
      pick_installed_copy(records, std::set<std::string>(new_names.begin(), new_names.end()), old_folder_name);
  if (!copy) return std::nullopt;
  // A failed write gives nullopt, just like a copy that was not found, so handle_nxm then looks
  // the copy up by the old folder name.
  if (!write_binding_file(nexus_sidecar_path(copy->path, copy->folder_name, copy->is_folder), binding)) return std::nullopt;
  return copy->folder_name;
}

std::optional<std::string> game_path(const FlowEnv& env) {
  // A context without state is treated like one without a game path.
  return env.ctx.state ? env.ctx.state->game_path_copy() : std::nullopt;
}

Status make_mods_folder(const fs::path& mods) {
  std::error_code ec;
  // create_directories reports no error when the folder already exists, so this fails only when
  // the folder cannot be made.
  fs::create_directories(mods, ec);
  if (ec) return make_error(fill("创建 mods 目录失败: {}", {ec.message()}));
  return {};
}

}  // namespace

FlowEnv real_flow_env(const CommandContext& ctx) {
  FlowEnv env;
  env.ctx = ctx;
  env.download = real_download_env(ctx);
  // Scans in this flow run attach_nexus_binding as their only step.
  env.steps = {attach_nexus_binding};
  env.log = log_to_stderr;
  // Milliseconds since the Unix epoch by the system clock; handle_nxm passes one reading to
  // swap_in_update.
  env.now_ms = [] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
  };
  env.move = [](const fs::path& from, const fs::path& to) { return move_path_with_fallback(from, to); };
  return env;
}

void emit_update_error(const FlowEnv& env, const std::string& instance_key, const std::string& message,
                       bool retryable) {
  send_event(env.ctx.events, update_error_event(instance_key, message, retryable));
}

// A pending request wins outright. Otherwise the first scanned mod bound to the link's domain and
// mod id becomes the update target. Without a game path or a bound mod, the job is a fresh install
// under a key made from the mod and file ids.
JobTarget find_job_target(const FlowEnv& env, const NxmLink& link, const std::optional<PendingRequest>& pending) {
  env.log("[nexus] handle_nxm: start " + ids_text(link));
  if (WindowHandle* window = main_window(env.ctx)) window->show_and_focus();
  env.log(std::string("[nexus] handle_nxm: pending lookup -> ") + (pending ? "FOUND" : "NONE"));
  if (pending) return JobTarget{pending->instance_key, false, std::nullopt};
  JobTarget fresh{fresh_install_key(link.mod_id, link.file_id), true, std::nullopt};
  std::optional<std::string> game = game_path(env);
  if (game) {
    std::vector<ModInfo> mods = scan_mods(*game, env.steps);
    for (const ModInfo& mod : mods) {
      if (!is_bound_to(mod, link.domain, link.mod_id)) continue;
      // A link for an optional or patch file is a mod of its own beside the bound one.
      std::optional<std::vector<NexusFileInfo>> files;
      // Without a key, or when the file list cannot be fetched, the file cannot be checked, and
      // the link updates the bound mod.
      if (Result<NexusClient> client = job_client(env); client.ok()) files = read_main_files(*client, link);
      if (files && !find_file(*files, link.file_id)) {
        env.log("[nexus] handle_nxm: file_id=" + std::to_string(link.file_id) +
                " is not a main file of the bound mod — installing it as a new mod");
        // The fetched list travels in the target, so the handler does not ask for it again.
        fresh.main_files = std::move(files);
        return fresh;
      }
      return JobTarget{mod.instance_key, false, std::move(files)};
    }
  }
  env.log("[nexus] handle_nxm: no pending and no binding — switching to fresh install path");
  return fresh;
}

Status handle_nxm(const FlowEnv& env, const NxmLink& link, const JobTarget& target, const SharedFlags& flags) {
  const std::string& key = target.instance_key;
  // The downloading stage is announced before the key or the link is checked, so the page shows
  // the entry even when the job fails at once.
  send_event(env.ctx.events, update_waiting_event(key, WaitingStage::Downloading));
  env.log("[nexus] handle_nxm: instance_key=" + key + " -> emitted downloading stage");

  Result<NexusClient> client = job_client(env);
  if (!client.ok()) return client;
  env.log("[nexus] handle_nxm: requesting download_link…");
  Result<std::string> url = fetch_download_link(*client, link);
  if (!url.ok()) {
    env.log("[nexus] handle_nxm: fetch_download_link FAILED: " + without_url_queries(url.error()));
    return url;
  }
  // Only the URL's length is logged, not the URL itself.
  env.log("[nexus] handle_nxm: got CDN url (" + std::to_string(url->size()) + " chars)");

  std::optional<std::string> game = game_path(env);
  if (!game) return make_error("未设置游戏路径");
  std::vector<ModInfo> mods = scan_mods(*game, env.steps);
  // The target must still be found in a fresh scan. A mod gone since the job was queued fails it
  // here, before anything is downloaded.
  const ModInfo* found = find_mod_by_instance_key(mods, key);
  if (found == nullptr) return make_error(fill("找不到 mod: {}", {key}));
  const ModInfo old = *found;
  const fs::path old_sidecar = nexus_sidecar_path(old.path, old.folder_name, old.is_folder);
  std::optional<NexusBindingFile> binding = read_binding_file(old_sidecar);
  // An unreadable sidecar fails the job before the download starts.
  if (!binding) return make_error("sidecar 读取失败");

  // A list that find_job_target fetched is reused. Otherwise it is fetched now, and a failure only
  // leaves chosen_file_name without it.
  std::optional<std::vector<NexusFileInfo>> files = target.main_files;
  if (!files) files = read_main_files(*client, link);
  const std::string name = chosen_file_name(files, link.mod_id, link.file_id, *url);

  Result<fs::path> archive = download_archive(env, "handle_nxm", link, key, *url, name, flags);
  if (!archive.ok()) return archive;
  send_event(env.ctx.events, update_waiting_event(key, WaitingStage::Extracting));

  // Page data is refreshed after the download, and a failure keeps the old cache. file_id and
  // installed_file_name then record the file just fetched.
  refresh_page_data(*client, link, *binding);
  binding->file_id = link.file_id;
  binding->installed_file_name = name;

  std::optional<std::string> new_key;
  {
    // installing lives for this whole block, covering the swap and the rebinding, and ends before
    // the done event is sent.
    InstallStep installing;
    const fs::path mods_folder = mods_dir(*game);
    if (Status made = make_mods_folder(mods_folder); !made) return made;
    // The binding is written into the staged copy, so that the new version goes into place bound, whenever the
    // swap is cut after that; the copy is bound again where it then lies.
    std::optional<std::string> staged_copy;
    auto bind_in_stage = [&](const fs::path& tree, const std::vector<std::string>& new_names) {
      staged_copy = bind_staged_copy(tree, new_names, old.folder_name, *binding);
    };
    Result<std::vector<std::string>> created =
        swap_in_update(old, *archive, mods_folder, env.now_ms(), env.move, env.log, bind_in_stage);
    if (!created.ok()) return created;
    // The final copy is looked for by the staged folder name when the stage was bound, and by the
    // old folder name otherwise.
    new_key = bind_installed_copy(env, "handle_nxm", *game, *created, staged_copy ? *staged_copy : old.folder_name,
                                  *binding);
  }
  // new_key is nullopt when the installed copy could not be found. The done event still goes out
  // under the job's key.
  send_event(env.ctx.events, update_done_event(key, new_key, link.mod_id, link.file_id, name));
  return {};
}

Status handle_nxm_fresh_install(const FlowEnv& env, const NxmLink& link, const JobTarget& target,
                                const SharedFlags& flags) {
  const std::string& key = target.instance_key;
  // This first waiting event has no name. A second one with the mod's name follows once the mod
  // info has been fetched.
  send_event(env.ctx.events, fresh_install_waiting_event(key, link.mod_id, link.domain, std::nullopt));

  Result<NexusClient> client = job_client(env);
  if (!client.ok()) return client;
  // A failed info fetch does not stop the install. The binding is then made without a cache.
  Result<NexusModInfo> info = fetch_mod_info(*client, link.domain, link.mod_id);
  std::optional<std::vector<NexusFileInfo>> files = target.main_files;
  if (!files) files = read_main_files(*client, link);
  std::optional<NexusFileInfo> latest = files ? latest_main_file(*files) : std::nullopt;
  if (info.ok() && info->name)
    send_event(env.ctx.events, fresh_install_waiting_event(key, link.mod_id, link.domain, info->name));

  env.log("[nexus] handle_nxm_fresh_install: requesting download_link for " + ids_text(link));
  Result<std::string> url = fetch_download_link(*client, link);
  if (!url.ok()) return url;
  std::optional<std::string> game = game_path(env);
  if (!game) return make_error("未设置游戏路径");
  recover_game_mods(*game);
  const std::string name = chosen_file_name(files, link.mod_id, link.file_id, *url);

  Result<fs::path> archive = download_archive(env, "handle_nxm_fresh_install", link, key, *url, name, flags);
  if (!archive.ok()) return archive;
  send_event(env.ctx.events, update_waiting_event(key, WaitingStage::Extracting));

  // The binding is built from the link alone, with bound_at set to the current Unix time.
  NexusBindingFile binding;
  binding.domain = link.domain;
  binding.mod_id = link.mod_id;
  binding.bound_at = unix_secs_string();
  if (info.ok()) binding.cache = build_nexus_cache(*info, latest);
  binding.file_id = link.file_id;
  binding.installed_file_name = name;

  std::optional<std::string> new_key;
  {
    InstallStep installing;
    const fs::path mods_folder = mods_dir(*game);
    if (Status made = make_mods_folder(mods_folder); !made) return made;
    // A fresh install has no old copy, so bind_installed_copy gets no old folder name.
    Result<std::vector<std::string>> created = install_archive_into_mods(*archive, mods_folder);
    if (!created.ok()) return created;
    new_key = bind_installed_copy(env, "handle_nxm_fresh_install", *game, *created, std::nullopt, binding);
  }
  send_event(env.ctx.events, update_done_event(key, new_key, link.mod_id, link.file_id, name));
  return {};
}

void run_nxm_job(const FlowEnv& env, const NxmLink& link, const JobTarget& target,
                 std::shared_ptr<DownloadSemaphore> semaphore, const std::string& origin) {
  const std::string& key = target.instance_key;
  // One job per key. A claim without flags means another job for this key holds them, and this job
  // is dropped without any event.
  DownloadFlagsClaim claim(active_downloads(), key);
  if (!claim.flags()) {
    env.log("[nexus] " + origin + ": a job for " + key + " is still running; this one is dropped");
    return;
  }
  // Takes a download slot from the shared semaphore together with this job's flags. Without a
  // permit, a set cancel flag is reported as a cancel and anything else as a queue error.
  std::optional<DownloadPermit> permit = take_download_permit(std::move(semaphore), claim.flags().get());
  if (!permit) {
    if (claim.flags()->cancel) (void)cancelled(env, key);
    else emit_update_error(env, key, "下载队列初始化失败", false);
    return;
  }
  if (origin == "dispatch_nxm_url") env.log("[nexus] dispatch_nxm_url: handle_nxm task starting");
  Status done = target.fresh ? handle_nxm_fresh_install(env, link, target, claim.flags())
                             : handle_nxm(env, link, target, claim.flags());
  // Installed, failed or cancelled, the job's download is of no more use: a retry fetches the file afresh.
  if (env.download.cache_dir) discard_download_folder(*env.download.cache_dir, key);
  if (done.ok()) {
    if (origin == "dispatch_nxm_url") env.log("[nexus] dispatch_nxm_url: handle_nxm completed OK");
    return;
  }
  // Only the log wording depends on the origin; dispatch_nxm_url also logs the start and the
  // success.
  const std::string what = origin == "dispatch_nxm_url" ? "handle_nxm" : "handler";
  env.log("[nexus] " + origin + ": " + what + " ERR: " + without_url_queries(done.error()));
  // Errors with kHandledPrefix were already sent as events. Others, such as a missing key or game
  // path, are sent here as not retryable.
  if (!done.error().starts_with(kHandledPrefix)) emit_update_error(env, key, done.error(), false);
}

}  // namespace aslt
