#include "config/commands.h"

#include "config/config.h"
#include "config/game_data_dir.h"
#include "config/game_path.h"
#include "config/locale.h"
#include "platform/dialogs.h"
#include "platform/opener.h"
#include "platform/platform.h"
#include "util/files.h"
#include "util/utf8.h"

namespace aslt {

namespace {

std::string char_text(char32_t c) {
  std::string s;
  append_utf8(s, c);
  return s;
}

bool is_folder(const fs::path& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

// Opens a folder with the default handler; a failure is ignored.
void open_folder(CommandContext& ctx, const fs::path& folder) {
  if (ctx.platform && ctx.platform->opener) (void)ctx.platform->opener->open_uri(file_uri(folder));
}

std::optional<std::string> state_game_path(CommandContext& ctx) {
  return ctx.state ? ctx.state->game_path_copy() : std::nullopt;
}

// Opens <game data folder>/<sub> when it is an existing folder.
void open_game_data_folder(CommandContext& ctx, const char* sub) {
  std::optional<fs::path> dir = game_data_dir(state_game_path(ctx));
  if (!dir) return;
  fs::path folder = sub ? *dir / sub : *dir;
  if (is_folder(folder)) open_folder(ctx, folder);
}

Reply set_key(const std::string& key) {
  std::string trimmed = trim_unicode(key);
  if (std::optional<std::string> problem = nexus_key_problem(trimmed)) return Reply::reject_text(*problem);
  Status st = update_config([&](Config& c) {
    if (trimmed.empty()) c.nexus_api_key.reset();
    else c.nexus_api_key = trimmed;
  });
  if (!st) return Reply::reject_text("保存 API Key 失败: " + st.error());
  return Reply::ok();
}

Reply set_domain(const std::string& domain) {
  std::string trimmed = trim_unicode(domain);
  if (std::optional<std::string> problem = nexus_domain_problem(trimmed)) return Reply::reject_text(*problem);
  update_config([&](Config& c) {
    if (trimmed.empty()) c.nexus_game_domain.reset();
    else c.nexus_game_domain = trimmed;
  });
  return Reply::ok();
}

Reply open_path(CommandContext& ctx, const std::string& path) {
  std::error_code ec;
  fs::file_status st = fs::status(fs::path(path), ec);
  if (ec || !fs::exists(st)) return Reply::reject_text("路径不存在: " + path);
  if (!ctx.platform || !ctx.platform->opener) return Reply::ok();
  Opener& opener = *ctx.platform->opener;
  // A file is shown selected in the file manager, never handed to its default handler (which may run it).
  Status opened = fs::is_directory(st) ? opener.open_uri(file_uri(fs::path(path))) : opener.show_item(path);
  if (!opened) return Reply::reject_text(opened.error());
  return Reply::ok();
}

}  // namespace

std::optional<std::string> nexus_key_problem(const std::string& trimmed_key) {
  std::vector<char32_t> chars = utf8_chars(trimmed_key);
  for (size_t i = 0; i < chars.size(); ++i) {
    char32_t c = chars[i];
    std::string pos = std::to_string(i + 1);
    if (c < 0x20 || c >= 0x7F)
      return "API Key 第 " + pos + " 个字符不合法（'" + char_text(c) + "'）。请检查是否复制了多余的空格、换行或特殊字符";
    if (is_unicode_space(c)) return "API Key 第 " + pos + " 个字符是非法空白字符，请重新复制";
  }
  return std::nullopt;
}

std::optional<std::string> nexus_domain_problem(const std::string& trimmed_domain) {
  for (char32_t c : utf8_chars(trimmed_domain)) {
    if (!is_domain_char(c))
      return "域名 '" + trimmed_domain + "' 包含非法字符 '" + char_text(c) + "'，只允许英文、数字、连字符和下划线";
  }
  return std::nullopt;
}

bool is_openable_url(const std::string& url) {
  for (const char* scheme : {"https://", "http://", "steam://"})
    if (url.rfind(scheme, 0) == 0) return true;
  return false;
}

std::vector<Command> config_commands() {
  using K = ArgKind;
  const CommandKind S = CommandKind::Sync;
  return {
      {"app_init", S, {{"", K::State}},
       [](CommandContext& ctx, const Args&) { return Reply::ok(write_init_result(app_init(*ctx.state))); }},
      {"app_select_game_path", CommandKind::Async, {{"", K::App}, {"", K::State}},
       [](CommandContext& ctx, const Args&) {
         if (!ctx.platform || !ctx.platform->dialogs) return Reply::ok();
         std::optional<InitResult> chosen = app_select_game_path(*ctx.state, *ctx.platform->dialogs);
         return chosen ? Reply::ok(write_init_result(*chosen)) : Reply::ok();
       }},
      {"config_get_nexus", S, {},
       [](CommandContext&, const Args&) { return Reply::ok(to_json(nexus_config_info(load_config()))); }},
      {"config_set_nexus_key", S, {{"key", K::Text}},
       [](CommandContext&, const Args& a) { return set_key(a.text("key")); }},
      {"config_set_nexus_domain", S, {{"domain", K::Text}},
       [](CommandContext&, const Args& a) { return set_domain(a.text("domain")); }},
      {"config_set_nexus_max_concurrent_downloads", S, {{"value", K::U8}},
       [](CommandContext&, const Args& a) {
         uint8_t v = a.u8("value");
         uint8_t stored = v == 0 ? 1 : (v > 8 ? 8 : v);
         update_config([&](Config& c) { c.nexus_max_concurrent_downloads = stored; });
         return Reply::ok();
       }},
      {"config_get_language", S, {},
       [](CommandContext&, const Args&) {
         std::optional<std::string> lang = load_config().language;
         return lang ? Reply::ok(*lang) : Reply::ok();
       }},
      {"config_set_language", S, {{"language", K::OptText}},
       [](CommandContext&, const Args& a) {
         std::optional<std::string> lang = a.opt_text("language");
         if (lang) lang = trim_unicode(*lang);
         if (lang && lang->empty()) lang.reset();
         update_config([&](Config& c) { c.language = lang; });
         return Reply::ok();
       }},
      {"get_system_locale", S, {}, [](CommandContext&, const Args&) { return Reply::ok(get_system_locale()); }},
      {"window_minimize", S, {{"", K::Window}},
       [](CommandContext& ctx, const Args&) {
         if (ctx.window) ctx.window->minimize();
         return Reply::ok();
       }},
      {"window_maximize", S, {{"", K::Window}},
       [](CommandContext& ctx, const Args&) {
         if (ctx.window) ctx.window->toggle_maximize();
         return Reply::ok();
       }},
      {"window_close", S, {{"", K::Window}},
       [](CommandContext& ctx, const Args&) {
         if (ctx.window) ctx.window->close();
         return Reply::ok();
       }},
      {"shell_open_mods_dir", S, {{"", K::State}},
       [](CommandContext& ctx, const Args&) {
         std::lock_guard<std::mutex> g(ctx.state->game_path_lock);
         if (std::optional<std::string> mods = mods_dir_for(ctx.state->game_path))
           if (is_folder(*mods)) open_folder(ctx, *mods);
         return Reply::ok();
       }},
      {"shell_open_game_dir", S, {{"", K::State}},
       [](CommandContext& ctx, const Args&) {
         std::lock_guard<std::mutex> g(ctx.state->game_path_lock);
         if (ctx.state->game_path) {
           // A missing folder is passed on (the file manager reports it); an existing file is never opened.
           fs::path game(*ctx.state->game_path);
           if (!path_exists(game) || is_folder(game)) open_folder(ctx, game);
         }
         return Reply::ok();
       }},
      {"shell_open_logs_dir", S, {},
       [](CommandContext& ctx, const Args&) {
         open_game_data_folder(ctx, "logs");
         return Reply::ok();
       }},
      {"shell_open_saves_dir", S, {},
       [](CommandContext& ctx, const Args&) {
         open_game_data_folder(ctx, nullptr);
         return Reply::ok();
       }},
      {"shell_open_url", S, {{"url", K::Text}},
       [](CommandContext& ctx, const Args& a) {
         const std::string& url = a.text("url");
         if (is_openable_url(url) && ctx.platform && ctx.platform->opener) (void)ctx.platform->opener->open_uri(url);
         return Reply::ok();
       }},
      {"shell_open_path", S, {{"path", K::Text}},
       [](CommandContext& ctx, const Args& a) { return open_path(ctx, a.text("path")); }},
  };
}

}  // namespace aslt
