#pragma once
// Where Steam keeps its libraries on Linux: the Steam roots under the home folder and the library list
// (steamapps/libraryfolders.vdf) in each. HOME is read on every call.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace aslt {

// The game's folder name under a library's steamapps/common, and its Steam application id.
inline constexpr const char* kGameFolderName = "Ashen Lattice";
inline constexpr const char* kSteamAppId = "2417736";

// The five Steam roots, in the order they are tried: ~/.steam/steam, ~/.local/share/Steam,
// ~/.steam/debian-installation, the Flatpak and the Snap installation. Empty when HOME is not an absolute path.
std::vector<std::filesystem::path> steam_roots();

// Steam's own install folder: the first existing of ~/.steam/steam, ~/.local/share/Steam and the Flatpak root.
std::optional<std::filesystem::path> steam_install_dir();

// The lines of <root>/steamapps/libraryfolders.vdf (split at line feeds, a carriage return before one dropped);
// nothing when the file is missing, unreadable or not valid UTF-8.
std::optional<std::vector<std::string>> library_list_lines(const std::filesystem::path& root);
// The same from the file's bytes.
std::optional<std::vector<std::string>> library_list_text_lines(std::string_view text);

// The library folder named by one line of the list: the text between the two quotation marks that follow the first
// `"path"`, with every doubled backslash made single. Nothing when the line holds no such value, or when the value
// is not an absolute path (a relative one would name a folder under the working folder) or holds a NUL byte.
std::optional<std::string> library_path_in_line(std::string_view line);

// The library folders of one root: those of its list, in file order, then the root itself.
std::vector<std::filesystem::path> root_libraries(const std::filesystem::path& root);

// The library folders of every root, root by root (duplicates kept, in the order they are tried).
std::vector<std::filesystem::path> steam_libraries();

// <library>/steamapps/common/Ashen Lattice.
std::filesystem::path game_folder_in(const std::filesystem::path& library);

}  // namespace aslt
