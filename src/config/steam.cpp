/*
 * Lists Steam libraries on Linux. Each candidate Steam root under HOME contributes the library
 * paths named in its libraryfolders.vdf, followed by itself. The list file is split into lines,
 * and each line is scanned for a quoted "path" value by a plain text search rather than a full VDF
 * parser. game_folder_in joins the game's folder onto a library so that callers can test each
 * library in turn.
 */
#include "config/steam.h"

#include <cstdlib>

#include "util/files.h"
#include "util/utf8.h"

namespace aslt {

namespace {

// Steam's library list is a few kilobytes; a larger file is not read.
constexpr uint64_t kLibraryListSizeLimit = uint64_t{16} << 20;

// Only an absolute HOME is used; otherwise every root lookup comes back empty.
std::optional<fs::path> home_dir() {
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return fs::path(home);
  return std::nullopt;
}

}  // namespace

std::vector<fs::path> steam_roots() {
  auto home = home_dir();
  if (!home) return {};
  return {
      *home / ".steam" / "steam",
      *home / ".local" / "share" / "Steam",
      *home / ".steam" / "debian-installation",
      *home / ".var" / "app" / "com.valvesoftware.Steam" / ".local" / "share" / "Steam",
      *home / "snap" / "steam" / "common" / ".local" / "share" / "Steam",
  };
}

std::optional<fs::path> steam_install_dir() {
  auto home = home_dir();
  if (!home) return std::nullopt;
  const fs::path candidates[] = {
      *home / ".steam" / "steam",
      *home / ".local" / "share" / "Steam",
      *home / ".var" / "app" / "com.valvesoftware.Steam" / ".local" / "share" / "Steam",
  };
  for (const fs::path& p : candidates) {
    if (path_exists(p)) return p;
  }
  return std::nullopt;
}

std::optional<std::vector<std::string>> library_list_lines(const fs::path& root) {
  // The size limit stops a large file from being loaded, and invalid UTF-8 anywhere rejects the
  // whole list.
  std::optional<std::string> text = read_file(root / "steamapps" / "libraryfolders.vdf", kLibraryListSizeLimit);
  if (!text || !is_valid_utf8(*text)) return std::nullopt;
  std::vector<std::string> lines;
  std::string_view rest = *text;
  while (!rest.empty()) {
    size_t nl = rest.find('\n');
    std::string_view line = rest.substr(0, nl);
    // Handles CRLF files, so the line "a\r\n" yields "a".
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.emplace_back(line);
    if (nl == std::string_view::npos) break;
    // A final line feed ends the loop without an empty last line: "a\nb\n" gives two lines.
    rest.remove_prefix(nl + 1);
  }
  return lines;
}

std::optional<std::string> library_path_in_line(std::string_view line) {
  size_t key = line.find("\"path\"");
  if (key == std::string_view::npos) return std::nullopt;
  // Starts the search for the value's opening quote just past the 6-character "path" key.
  size_t open = line.find('"', key + 6);
  if (open == std::string_view::npos) return std::nullopt;
  size_t close = line.find('"', open + 1);
  if (close == std::string_view::npos) return std::nullopt;
  std::string_view raw = line.substr(open + 1, close - open - 1);
  std::string value;
  for (size_t i = 0; i < raw.size(); ++i) {
    value.push_back(raw[i]);
    // Skips the second of a doubled backslash, so /mnt/a\\b in the file becomes /mnt/a\b.
    if (raw[i] == '\\' && i + 1 < raw.size() && raw[i + 1] == '\\') ++i;
  }
  if (value.empty() || value[0] != '/' || has_nul(value)) return std::nullopt;
  return value;
}

std::vector<fs::path> root_libraries(const fs::path& root) {
  std::vector<fs::path> out;
  if (auto lines = library_list_lines(root)) {
    for (const std::string& line : *lines)
      if (auto lib = library_path_in_line(line)) out.emplace_back(*lib);
  }
  // The root is appended last even when its list already names it, so the same folder can appear
  // twice.
  out.push_back(root);
  return out;
}

std::vector<fs::path> steam_libraries() {
  std::vector<fs::path> out;
  for (const fs::path& root : steam_roots())
    for (fs::path& lib : root_libraries(root)) out.push_back(std::move(lib));
  return out;
}

fs::path game_folder_in(const fs::path& library) { return library / "steamapps" / "common" / kGameFolderName; }

}  // namespace aslt
