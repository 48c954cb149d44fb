#pragma once
// The state shared by the commands: the game path and the launch status, each behind its own lock.
// No operation holds both locks at once.
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace aslt {

struct AppState {
  std::mutex game_path_lock;
  std::optional<std::string> game_path;

  std::mutex launch_status_lock;
  std::string launch_status = "idle";
  // While "launching": when the launch began and, for a program started directly, whether it has ended already.
  struct LaunchWatch {
    std::chrono::steady_clock::time_point started;
    std::function<bool()> child_ended;  // empty when nothing of ours can be followed (a launch through Steam)
  };
  std::optional<LaunchWatch> launch_watch;  // behind launch_status_lock

  // Copies of the fields, each taken under its own lock.
  std::optional<std::string> game_path_copy() {
    std::lock_guard<std::mutex> g(game_path_lock);
    return game_path;
  }
  std::string launch_status_copy() {
    std::lock_guard<std::mutex> g(launch_status_lock);
    return launch_status;
  }
};

}  // namespace aslt
