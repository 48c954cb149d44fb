#pragma once
// Where the program keeps its files. The environment is read on every call, so tests can point HOME and XDG_* at
// temporary folders.
#include <filesystem>
#include <optional>

namespace aslt {

// $XDG_DATA_HOME when it is an absolute path, else $HOME/.local/share; nothing when neither is known.
std::optional<std::filesystem::path> roaming_data_dir();

// $XDG_CACHE_HOME when it is an absolute path, else $HOME/.cache; nothing when neither is known.
std::optional<std::filesystem::path> user_cache_dir();

inline constexpr const char* kAppDataFolderName = "ASLTModManager";

// The program's data folder: <roaming>/ASLTModManager, or ./ASLTModManager when no roaming folder is known.
std::filesystem::path app_data_dir();

}  // namespace aslt
