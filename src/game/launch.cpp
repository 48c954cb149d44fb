/*
 * Starts the game either by opening the Steam client's URI or by spawning a native build detached
 * from the program. launch_game first runs check_game_state. It then reads the game path and
 * starts the game under the path lock. Only after that lock is released does it store "launching"
 * under the status lock, with a watch that check_game_state later uses to end the wait.
 */
#include "game/launch.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>

#include "config/steam.h"
#include "game/game_state.h"
#include "platform/opener.h"
#include "platform/spawner.h"
#include "util/files.h"
#include "util/unicode_case.h"

namespace aslt {
namespace {

namespace fs = std::filesystem;

const char* kStartFailed = "启动游戏失败: ";

struct Started {
  std::string method;
  std::function<bool()> child_ended;  // empty for a launch through Steam
};

// Starts the game from the folder; the method on success, the failure text otherwise.
Result<Started> start_game(const std::string& game_path, Opener* opener, Spawner* spawner) {
  if (is_steam_library_path(game_path)) {
    // Without an opener here, or a spawner below, the failure carries the system's message text
    // for ENOSYS.
    if (!opener) return make_error(kStartFailed + std::string(std::strerror(ENOSYS)));
    Status opened = opener->open_uri(steam_launch_uri());
    if (!opened) return make_error(kStartFailed + opened.error());
    return Started{"steam", {}};
  }
  fs::path folder(game_path);
  std::optional<fs::path> build = find_native_build(folder);
  // The error names only the first candidate, even though every name of kNativeGameNames was
  // tried.
  if (!build) return make_error("路径不存在: " + path_text(folder / std::string(kNativeGameNames[0])));
  if (!spawner) return make_error(kStartFailed + std::string(std::strerror(ENOSYS)));
  std::error_code ec;
  fs::path program = fs::absolute(*build, ec);
  if (ec) return make_error(kStartFailed + ec.message());
  // Started with no arguments and its own folder as working directory; the absolute path makes the
  // start independent of the caller's current directory.
  Result<std::shared_ptr<StartedProgram>> started = spawner->start_detached(program, {}, program.parent_path());
  if (!started) return make_error(kStartFailed + started.error());
  std::shared_ptr<StartedProgram> program_started = *started;
  std::function<bool()> ended;
  // A spawner may hand back no program handle; then child_ended stays empty, check_game_state
  // reads it as not ended, and only a seen game or the time limit ends "launching".
  if (program_started) ended = [program_started] { return program_started->has_ended(); };
  return Started{"direct", std::move(ended)};
}

}  // namespace

ojson to_json(const LaunchResult& r) {
  ojson out = ojson::object();
  out["success"] = r.success;
  out["error"] = r.error ? ojson(*r.error) : ojson(nullptr);
  out["method"] = r.method ? ojson(*r.method) : ojson(nullptr);
  return out;
}

std::string steam_launch_uri() { return std::string("steam://rungameid/") + kSteamAppId; }

bool is_steam_library_path(std::string_view game_path) {
  // Lower-casing first lets "SteamApps" or any other letter case match.
  return unicode_lower(game_path).find("steamapps") != std::string::npos;
}

std::optional<fs::path> find_native_build(const fs::path& game_folder) {
  for (std::string_view name : kNativeGameNames) {
    fs::path candidate = game_folder / std::string(name);
    struct stat st;
    // stat follows symbolic links, so a link to an executable regular file counts; access with
    // X_OK checks execution rights for the real user.
    if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
      return candidate;
  }
  return std::nullopt;
}

LaunchResult launch_game(AppState& state, Opener* opener, Spawner* spawner, ProcessList* processes) {
  // A look at the processes first: a game started outside the program is not started a second time.
  if (check_game_state(state, processes) != "idle")
    return LaunchResult{false, std::string(kGameRunningError), std::nullopt};
  // The lambda confines the game-path lock to reading the path and starting the game, so it is
  // released before the status lock is taken below.
  Result<Started> started = [&]() -> Result<Started> {
    std::lock_guard<std::mutex> g(state.game_path_lock);
    if (!state.game_path || state.game_path->empty()) return make_error("未设置游戏路径");
    return start_game(*state.game_path, opener, spawner);
  }();
  if (!started) return LaunchResult{false, started.error(), std::nullopt};
  {
    std::lock_guard<std::mutex> g(state.launch_status_lock);
    state.launch_status = "launching";
    state.launch_watch = AppState::LaunchWatch{std::chrono::steady_clock::now(), std::move(started->child_ended)};
  }
  return LaunchResult{true, std::nullopt, started->method};
}

}  // namespace aslt
