/*
 * Computes the per-user data and cache folders from the XDG variables and HOME, and places the
 * program's own folder beneath the data folder.
 */
#include "config/paths.h"

#include <cstdlib>
#include <string>

namespace aslt {

std::optional<std::filesystem::path> roaming_data_dir() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  // A relative or empty XDG value is ignored and HOME is tried instead; HOME itself must also be
  // absolute.
  if (xdg && xdg[0] == '/') return std::filesystem::path(xdg);
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return std::filesystem::path(home) / ".local" / "share";
  return std::nullopt;
}

std::optional<std::filesystem::path> user_cache_dir() {
  const char* xdg = std::getenv("XDG_CACHE_HOME");
  if (xdg && xdg[0] == '/') return std::filesystem::path(xdg);
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return std::filesystem::path(home) / ".cache";
  return std::nullopt;
}

std::filesystem::path app_data_dir() {
  auto roaming = roaming_data_dir();
  // With no absolute base, the folder is taken relative to the working folder.
  return (roaming ? *roaming : std::filesystem::path(".")) / kAppDataFolderName;
}

}  // namespace aslt
