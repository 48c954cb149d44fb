/*
 * Builds the table of settings commands. Each entry holds a name, a sync or async kind, its
 * argument specs and a handler lambda that reads or updates config.json through the platform's
 * credential store. Text settings are trimmed and checked before they are stored. An empty value
 * clears the stored setting instead of saving an empty string.
 */
#include "config/settings_commands.h"

#include "config/config.h"
#include "config/game_path.h"
#include "config/locale.h"
#include "platform/credential_store.h"
#include "platform/platform.h"
#include "util/utf8.h"

namespace aslt {

namespace {

Reply set_key(CredentialStore& store, const std::string& key) {
  std::string trimmed = trim_unicode(key);
  // A problem text from the checker rejects the call with that text. The check runs on the trimmed
  // key, so surrounding whitespace alone never causes a rejection.
  if (std::optional<std::string> problem = nexus_key_problem(trimmed)) return Reply::reject_text(*problem);
  // An empty key is passed as nothing, which removes the saved key rather than storing an empty
  // one.
  Status st = set_api_key(store, trimmed.empty() ? std::nullopt : std::optional<std::string>(trimmed));
  if (!st) return Reply::reject_text("保存 API Key 失败: " + st.error());
  return Reply::ok();
}

Reply set_domain(CredentialStore& store, const std::string& domain) {
  std::string trimmed = trim_unicode(domain);
  if (std::optional<std::string> problem = nexus_domain_problem(trimmed)) return Reply::reject_text(*problem);
  // The empty-domain case resets the field, so a cleared domain is stored as absent.
  update_config(store, [&](Config& c) {
    if (trimmed.empty()) c.nexus_game_domain.reset();
    else c.nexus_game_domain = trimmed;
  });
  return Reply::ok();
}

// Each handler reaches config.json and the API key through the store that ctx.platform provides.
CredentialStore& store(const CommandContext& ctx) { return credential_store_of(ctx.platform); }

}  // namespace

std::vector<Command> settings_commands() {
  using K = ArgKind;
  const CommandKind S = CommandKind::Sync;
  return {
      {"app_init", S, {{"", K::State}},
       [](CommandContext& ctx, const Args&) { return Reply::ok(write_init_result(app_init(*ctx.state, store(ctx)))); }},
      {"app_select_game_path", CommandKind::Async, {{"", K::App}, {"", K::State}},
       [](CommandContext& ctx, const Args&) {
         // Without a dialog service the command resolves with no data, the same reply a dismissed
         // dialog gives.
         if (!ctx.platform || !ctx.platform->dialogs) return Reply::ok();
         std::optional<InitResult> chosen = app_select_game_path(*ctx.state, *ctx.platform->dialogs, store(ctx));
         return chosen ? Reply::ok(write_init_result(*chosen)) : Reply::ok();
       }},
      {"config_get_nexus", S, {},
       [](CommandContext& ctx, const Args&) { return Reply::ok(to_json(nexus_config_info(load_config(store(ctx))))); }},
      // On a worker: storing the key may wait for the desktop's unlock prompt.
      {"config_set_nexus_key", CommandKind::Async, {{"key", K::Text}},
       [](CommandContext& ctx, const Args& a) { return set_key(store(ctx), a.text("key")); }},
      {"config_set_nexus_domain", S, {{"domain", K::Text}},
       [](CommandContext& ctx, const Args& a) { return set_domain(store(ctx), a.text("domain")); }},
      {"config_set_nexus_max_concurrent_downloads", S, {{"value", K::U8}},
       [](CommandContext& ctx, const Args& a) {
         uint8_t v = a.u8("value");
         // Clamps the value to 1..8: 0 becomes 1, 12 becomes 8, and 5 stays 5.
         uint8_t stored = v == 0 ? 1 : (v > 8 ? 8 : v);
         update_config(store(ctx), [&](Config& c) { c.nexus_max_concurrent_downloads = stored; });
         return Reply::ok();
       }},
      {"config_get_language", S, {},
       [](CommandContext& ctx, const Args&) {
         std::optional<std::string> lang = load_config(store(ctx)).language;
         return lang ? Reply::ok(*lang) : Reply::ok();
       }},
      {"config_set_language", S, {{"language", K::OptText}},
       [](CommandContext& ctx, const Args& a) {
         std::optional<std::string> lang = a.opt_text("language");
         if (lang) lang = trim_unicode(*lang);
         // A missing, blank or whitespace-only value clears the stored language.
         if (lang && lang->empty()) lang.reset();
         update_config(store(ctx), [&](Config& c) { c.language = lang; });
         return Reply::ok();
       }},
      {"get_system_locale", S, {}, [](CommandContext&, const Args&) { return Reply::ok(get_system_locale()); }},
  };
}

}  // namespace aslt
