#include "mods/folders.h"

#include <sys/stat.h>

#include <cstdlib>
#include <mutex>
#include <utility>

#include "util/files.h"

namespace aslt {
namespace {

fs::path workshop_dir_under(const fs::path& library) {
  return library / "steamapps" / "workshop" / "content" / kGameAppId;
}

bool is_dir(const fs::path& p) {
  std::error_code ec;
  return fs::is_directory(p, ec);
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
  fs::path steamapps = trimmed(game_path).parent_path().parent_path();
  return steamapps / "workshop" / "content" / kGameAppId;
}

std::vector<std::string> workshop_library_paths(std::string_view vdf_text) {
  std::vector<std::string> out;
  size_t pos = 0;
  while (pos <= vdf_text.size()) {
    size_t nl = vdf_text.find('\n', pos);
    std::string_view line = vdf_text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
    pos = nl == std::string_view::npos ? vdf_text.size() + 1 : nl + 1;
    if (line.find("\"path\"") == std::string_view::npos) continue;
    std::vector<std::string_view> pieces;
    size_t start = 0;
    for (;;) {
      size_t q = line.find('"', start);
      pieces.push_back(line.substr(start, q == std::string_view::npos ? std::string_view::npos : q - start));
      if (q == std::string_view::npos) break;
      start = q + 1;
    }
    if (pieces.size() <= 3) continue;
    std::string value;
    std::string_view raw = pieces[3];
    for (size_t i = 0; i < raw.size(); ++i) {
      value.push_back(raw[i]);
      if (raw[i] == '\\' && i + 1 < raw.size() && raw[i + 1] == '\\') ++i;
    }
    out.push_back(std::move(value));
  }
  return out;
}

std::optional<fs::path> steam_install_path() {
  const char* home = std::getenv("HOME");
  if (!home || home[0] != '/') return std::nullopt;
  fs::path h(home);
  for (const fs::path& candidate : {h / ".steam" / "steam", h / ".local" / "share" / "Steam",
                                    h / ".var" / "app" / "com.valvesoftware.Steam" / ".local" / "share" / "Steam"}) {
    if (is_dir(candidate)) return candidate;
  }
  return std::nullopt;
}

std::vector<fs::path> find_workshop_content_dirs(const std::optional<fs::path>& steam_path) {
  std::vector<fs::path> candidates;
  if (!steam_path) return candidates;
  candidates.push_back(workshop_dir_under(*steam_path));
  if (std::optional<std::string> vdf = read_file(*steam_path / "steamapps" / "libraryfolders.vdf")) {
    for (const std::string& library : workshop_library_paths(*vdf)) candidates.push_back(workshop_dir_under(library));
  }
  return unique_existing_dirs(candidates);
}

const std::vector<fs::path>& workshop_content_dirs() {
  static const std::vector<fs::path> dirs = find_workshop_content_dirs(steam_install_path());
  return dirs;
}

std::vector<fs::path> unique_existing_dirs(const std::vector<fs::path>& paths) {
  std::vector<fs::path> out;
  std::vector<std::pair<dev_t, ino_t>> seen;
  for (const fs::path& p : paths) {
    struct stat st;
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
