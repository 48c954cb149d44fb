#include "config/shell_open_commands.h"

#include <climits>

#include "config/game_data_dir.h"
#include "config/game_path.h"
#include "platform/opener.h"
#include "platform/platform.h"
#include "util/files.h"
#include "util/utf8.h"

namespace aslt {

namespace {

bool is_folder(const fs::path& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

// Opens a folder with the default handler.
void open_folder(CommandContext& ctx, const fs::path& folder) {
  // These commands resolve whatever the handler answers; the desktop shows its own error.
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

// A missing path is quoted whole up to the longest path the system takes (PATH_MAX bytes); a longer one names
// nothing, and its rest is left out of the message.
constexpr size_t kPathChars = PATH_MAX;

Reply open_path(CommandContext& ctx, const std::string& path) {
  std::error_code ec;
  fs::file_status st = has_nul(path) ? fs::file_status(fs::file_type::not_found) : fs::status(fs::path(path), ec);
  if (ec || !fs::exists(st)) return Reply::reject_text("路径不存在: " + excerpt(path, kPathChars));
  if (!ctx.platform || !ctx.platform->opener) return Reply::ok();
  Opener& opener = *ctx.platform->opener;
  // A file is shown selected in the file manager, never handed to its default handler (which may run it).
  Status opened = fs::is_directory(st) ? opener.open_uri(file_uri(fs::path(path))) : opener.show_item(path);
  if (!opened) return Reply::reject_text(opened.error());
  return Reply::ok();
}

}  // namespace

bool is_openable_url(const std::string& url) {
  for (const char* scheme : {"https://", "http://", "steam://"})
    if (url.starts_with(scheme)) return true;
  return false;
}

std::vector<Command> shell_open_commands() {
  using K = ArgKind;
  const CommandKind S = CommandKind::Sync;
  return {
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
         // Resolves whatever the handler answers, as the folder commands do.
         if (is_openable_url(url) && ctx.platform && ctx.platform->opener) (void)ctx.platform->opener->open_uri(url);
         return Reply::ok();
       }},
      {"shell_open_path", S, {{"path", K::Text}},
       [](CommandContext& ctx, const Args& a) { return open_path(ctx, a.text("path")); }},
  };
}

}  // namespace aslt
