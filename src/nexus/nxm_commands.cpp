/*
 * Builds the synchronous nxm commands the page calls and the deep-link hooks the shell uses at
 * start. The registration commands find the running executable through /proc/self/exe and write
 * the scheme's desktop entry for it. The start-up claim first looks up the current handler and
 * backs off when another program holds it. Pause, resume and cancel only set flags shared with a
 * running download found by its instanceKey; cancel also drops any update request still waiting.
 * Retry takes the stored link for the key and reruns its job on the worker pool.
 */
#include "nexus/nxm_commands.h"

#include "lib/worker_pool.h"
#include "nexus/app_icon.h"
#include "nexus/desktop_entry.h"
#include "nexus/download_registry.h"
#include "nexus/installed_copy.h"
#include "nexus/nxm_dispatch.h"
#include "nexus/nxm_registration.h"
#include "nexus/nxm_tasks.h"
#include "nexus/update_request.h"
#include "nexus/search.h"
#include "util/files.h"
#include "util/utf8.h"

namespace aslt {
namespace {

// Registers without looking at the current handler, replacing whatever was chosen before; only the
// explicit reregister command calls this.
Status register_for_this_program() {
  std::optional<std::filesystem::path> exe = current_executable();
  if (!exe) return make_error("the program's own path cannot be read");
  return register_nxm_protocol(xdg_dirs_from_env(), *exe, app_icon_png());
}

// At start the scheme is taken only when no other program holds it: the player may have chosen another manager.
SchemeClaim claim_scheme_at_start() {
  std::optional<std::filesystem::path> exe = current_executable();
  if (!exe) return {make_error("the program's own path cannot be read"), std::nullopt};
  const XdgDirs dirs = xdg_dirs_from_env();
  NxmHandler handler = find_nxm_handler(dirs, path_text(*exe), program_search_path());
  // When another program holds the scheme, the claim returns an empty status and names the holder:
  // its command line, else its desktop id, else "?".
  if (!may_register_at_start(handler))
    return {{}, handler.registration.command.value_or(handler.desktop_id.value_or("?"))};
  return {register_nxm_protocol(dirs, *exe, app_icon_png()), std::nullopt};
}

Reply check_registration(CommandContext&, const Args&) {
  std::optional<std::filesystem::path> exe = current_executable();
  std::optional<std::string> exe_text;
  // Without a readable executable path the check still runs, but registration_of then never works
  // out points_to_self.
  if (exe) exe_text = path_text(*exe);
  return Reply::ok(to_json(check_nxm_registration(xdg_dirs_from_env(), exe_text)));
}

Reply reregister(CommandContext&, const Args&) {
  Status done = register_for_this_program();
  if (!done.ok()) return Reply::reject_text("注册 nxm:// 失败: " + done.error());
  return Reply::ok();
}

Reply dispatch_pasted(CommandContext& ctx, const Args& args) {
  const std::string& url = args.text("url");
  // The pasted text is trimmed before the scheme test, so blanks copied around a link do not
  // reject it. dispatch_nxm_url reports parse errors itself, so the reply is ok even for a
  // malformed link.
  std::string trimmed = trim_unicode(url);
  if (!has_nxm_scheme(trimmed)) return Reply::reject_text("链接必须以 nxm:// 开头");
  dispatch_nxm_url(ctx, trimmed);
  return Reply::ok();
}

// The key's job also ends: it may still be waiting for its permit or its link.
Reply cancel_pending(CommandContext&, const Args& args) {
  const std::string& key = args.text("instanceKey");
  // Drops the waiting request first, then marks the job cancelled if it is already an active
  // download; a key with neither is ignored and still answered ok.
  pending_requests().drop(key, std::chrono::system_clock::now());
  if (SharedFlags flags = active_downloads().find(key)) flags->cancel = true;
  return Reply::ok();
}

Reply set_pause(const Args& args, bool pause) {
  // Only a running download is affected; an unknown or finished key is ignored without an error.
  if (SharedFlags flags = active_downloads().find(args.text("instanceKey"))) flags->pause = pause;
  return Reply::ok();
}

Reply cancel_download(CommandContext&, const Args& args) {
  const std::string& key = args.text("instanceKey");
  // The same two steps as cancel_pending, in the opposite order: the running job's flag first,
  // then any pending request.
  if (SharedFlags flags = active_downloads().find(key)) flags->cancel = true;
  pending_requests().drop(key, std::chrono::system_clock::now());
  return Reply::ok();
}

Reply retry_download(CommandContext& ctx, const Args& args) {
  const std::string& key = args.text("instanceKey");
  std::optional<NxmLink> link = take_retry_job(key);
  if (!link) return Reply::reject_text("找不到可重试的下载，请重新从 Nexus 触发");
  // The key's prefix tells whether the job installs a new mod (keys built by fresh_install_key) or
  // works on an existing copy; the retry keeps that mode.
  const bool fresh = key.starts_with(kFreshInstallPrefix);
  // The context is copied into the task because the command returns before the download runs.
  run_on_worker([ctx, key, link = std::move(*link), fresh]() mutable {
    retry_download_task(ctx, key, std::move(link), fresh);
  });
  return Reply::ok();
}

}  // namespace

std::optional<std::filesystem::path> current_executable() {
  std::error_code ec;
  // The link target names the running binary; an empty target is treated like a read error.
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec || exe.empty()) return std::nullopt;
  return exe;
}

std::vector<Command> nxm_commands() {
  using K = ArgKind;
  constexpr auto S = CommandKind::Sync;
  const ArgSpec key{"instanceKey", K::Text};
  return {
      {"nexus_cancel_pending", S, {key}, cancel_pending},
      {"nexus_pause_download", S, {key}, [](CommandContext&, const Args& a) { return set_pause(a, true); }},
      {"nexus_resume_download", S, {key}, [](CommandContext&, const Args& a) { return set_pause(a, false); }},
      {"nexus_cancel_download", S, {key}, cancel_download},
      {"nexus_check_nxm_registration", S, {{"", K::App}}, check_registration},
      {"nexus_reregister_nxm", S, {{"", K::App}}, reregister},
      {"nexus_dispatch_nxm", S, {{"", K::App}, {"url", K::Text}}, dispatch_pasted},
      {"nexus_retry_download", S, {{"", K::App}, key}, retry_download},
      update_request_command(),
  };
}

DeepLinks nexus_deep_links() {
  // At start the shell claims the scheme through claim_scheme_at_start, then hands each incoming
  // link to dispatch_nxm_url with the real seams.
  return DeepLinks{claim_scheme_at_start,
                   [](CommandContext& ctx, const std::string& url) { dispatch_nxm_url(ctx, url); }, log_to_stderr};
}

}  // namespace aslt
