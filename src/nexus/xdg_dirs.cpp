/*
 * Reads the XDG base-directory variables into an XdgDirs. Colon lists are split, relative entries
 * dropped, and the defaults are used when nothing absolute is left. Desktop names are kept only
 * when is_safe_component accepts them, lower-cased. application_dirs then lists the folders to
 * search.
 */
#include "nexus/xdg_dirs.h"

#include <cstdlib>

#include "config/paths.h"
#include "util/files.h"
#include "util/text.h"

namespace aslt {
namespace {

// Empty pieces are kept: "a::b" gives "a", "", "b", and "" gives one empty piece. The views point
// into the environment's own storage.
std::vector<std::string_view> colon_list(const char* value) {
  std::vector<std::string_view> out;
  if (value == nullptr) return out;
  std::string_view rest(value);
  for (;;) {
    size_t colon = rest.find(':');
    out.push_back(rest.substr(0, colon));
    if (colon == std::string_view::npos) return out;
    rest.remove_prefix(colon + 1);
  }
}

// For "rel:" both pieces are dropped, so the fallback is returned.
std::vector<std::filesystem::path> path_list(const char* name, std::vector<std::filesystem::path> fallback) {
  std::vector<std::filesystem::path> out;
  for (std::string_view piece : colon_list(std::getenv(name)))
    if (piece.starts_with('/')) out.emplace_back(piece);
  return out.empty() ? fallback : out;
}

}  // namespace

XdgDirs xdg_dirs_from_env() {
  XdgDirs dirs;
  // The data home comes from roaming_data_dir, not from a variable read here.
  dirs.data_home = roaming_data_dir();
  const char* config = std::getenv("XDG_CONFIG_HOME");
  const char* home = std::getenv("HOME");
  // When neither variable is absolute, config_home stays empty.
  if (config && config[0] == '/') {
    dirs.config_home = std::filesystem::path(config);
  } else if (home && home[0] == '/') {
    dirs.config_home = std::filesystem::path(home) / ".config";
  }
  dirs.config_dirs = path_list("XDG_CONFIG_DIRS", {"/etc/xdg"});
  dirs.data_dirs = path_list("XDG_DATA_DIRS", {"/usr/local/share", "/usr/share"});
  for (std::string_view desktop : colon_list(std::getenv("XDG_CURRENT_DESKTOP")))
    if (is_safe_component(desktop)) dirs.desktops.push_back(ascii_lower(desktop));
  return dirs;
}

std::vector<std::filesystem::path> application_dirs(const XdgDirs& dirs) {
  std::vector<std::filesystem::path> out;
  if (dirs.data_home) out.push_back(*dirs.data_home / "applications");
  for (const auto& d : dirs.data_dirs) out.push_back(d / "applications");
  return out;
}

}  // namespace aslt
