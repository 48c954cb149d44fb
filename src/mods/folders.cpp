/*
 * Builds the game's mod folder paths and finds its Workshop content folders, either from the game
 * path or from the Steam install folder and its library list. find_workshop_content_dirs gathers
 * candidate folders, and unique_existing_dirs keeps only the existing ones, dropping repeats by
 * device and inode. workshop_content_dirs holds that result in a function-local static for the
 * rest of the process. entry_exists and rename_no_replace both treat a dangling link as something
 * present.
 */
#include "mods/folders.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include <utility>

#include "config/steam.h"
#include "util/files.h"

namespace aslt {
namespace {

fs::path workshop_dir_under(const fs::path& library) {
  return library / "steamapps" / "workshop" / "content" / kSteamAppId;
}

// The game folder without trailing separators, so that its parents are the folders above it.
fs::path trimmed(const std::string& game_path) {
  std::string s = game_path;
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return fs::path(s);
}

}  // namespace

fs::path mods_dir(const std::string& game_path) { return fs::path(game_path) / "mods"; }

fs::path mods_disabled_dir(const std::string& game_path) {
  fs::path dir = fs::path(game_path) / "mods_disabled";
  std::error_code ec;
  if (!fs::exists(dir, ec)) fs::create_directories(dir, ec);
  return dir;
}

fs::path legacy_disabled_dir(const std::string& game_path) { return mods_dir(game_path) / "_disabled"; }

fs::path game_relative_workshop_dir(const std::string& game_path) {
  // Two parents above the trimmed game folder: /lib/steamapps/common/Game gives /lib/steamapps.
  fs::path steamapps = trimmed(game_path).parent_path().parent_path();
  return steamapps / "workshop" / "content" / kSteamAppId;
}

std::vector<fs::path> find_workshop_content_dirs(const std::optional<fs::path>& steam_path) {
  std::vector<fs::path> candidates;
  if (!steam_path) return candidates;
  // The install folder's own library comes first, so it keeps its place when a listed library
  // reaches the same folder.
  candidates.push_back(workshop_dir_under(*steam_path));
  if (std::optional<std::vector<std::string>> lines = library_list_lines(*steam_path)) {
    for (const std::string& line : *lines)
      if (std::optional<std::string> library = library_path_in_line(line))
        candidates.push_back(workshop_dir_under(*library));
  }
  return unique_existing_dirs(candidates);
}

const std::vector<fs::path>& workshop_content_dirs() {
  // Built once, on the first call; a later change to Steam's library list is not seen by this
  // process.
  static const std::vector<fs::path> dirs = find_workshop_content_dirs(steam_install_dir());
  return dirs;
}

bool entry_exists(const fs::path& path) {
  std::error_code ec;
  // Any error other than not_found also counts as absent.
  return fs::symlink_status(path, ec).type() != fs::file_type::not_found && !ec;
}

Status rename_no_replace(const fs::path& from, const fs::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
  int err = errno;
  // EINVAL or ENOSYS means the flag is not supported here, so the existence check is done by hand
  // before a plain rename.
  if (err == EINVAL || err == ENOSYS) {
    // The file system cannot refuse a replacement itself.
    std::error_code ec;
    if (fs::symlink_status(to, ec).type() != fs::file_type::not_found) return make_error(std::strerror(EEXIST));
    if (::rename(from.c_str(), to.c_str()) == 0) return {};
    err = errno;
  }
  return make_error(std::strerror(err));
}

std::vector<fs::path> unique_existing_dirs(const std::vector<fs::path>& paths) {
  std::vector<fs::path> out;
  std::vector<std::pair<dev_t, ino_t>> seen;
  for (const fs::path& p : paths) {
    struct stat st;
    // stat follows links, so a link to a folder counts, and as the same folder as its target.
    if (::stat(p.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
    std::pair<dev_t, ino_t> id{st.st_dev, st.st_ino};
    bool dup = false;
    for (const auto& s : seen)
      if (s == id) dup = true;
    if (dup) continue;
    seen.push_back(id);
    out.push_back(p);
  }
  return out;
}

}  // namespace aslt
