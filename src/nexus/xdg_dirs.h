#pragma once
// The XDG folders the scheme registration writes and reads, from the environment as it is now.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace aslt {

struct XdgDirs {
  std::optional<std::filesystem::path> data_home;    // $XDG_DATA_HOME, else ~/.local/share
  std::optional<std::filesystem::path> config_home;  // $XDG_CONFIG_HOME, else ~/.config
  std::vector<std::filesystem::path> config_dirs;    // $XDG_CONFIG_DIRS, else /etc/xdg
  std::vector<std::filesystem::path> data_dirs;      // $XDG_DATA_DIRS, else /usr/local/share and /usr/share
  std::vector<std::string> desktops;                 // $XDG_CURRENT_DESKTOP, lower-cased, in order
};

// Relative paths in the variables are ignored, as the base-directory rules ask.
XdgDirs xdg_dirs_from_env();

// The applications folders that desktop entries are found in, the data home's first.
std::vector<std::filesystem::path> application_dirs(const XdgDirs& dirs);

}  // namespace aslt
