#pragma once
// The program as the current user's handler of nxm:// links: a desktop entry in the data home's applications
// folder, made the default for the scheme in the config home's mimeapps.list, and the same read back.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nexus/xdg_dirs.h"
#include "util/json.h"
#include "util/result.h"

namespace aslt {

inline constexpr const char* kDesktopEntryId = "com.aslt.mod-manager.desktop";
inline constexpr const char* kNxmMimeType = "x-scheme-handler/nxm";
inline constexpr const char* kIconFileName = "com.aslt.mod-manager.png";

// What the scheme points at, read back from the files.
struct NxmRegistration {
  bool registered = false;             // the desktop has a handler for the scheme
  std::optional<std::string> command;  // that entry's Exec, unquoted: its arguments joined by blanks
  bool points_to_self = false;         // the command holds the running executable's path, or its program (through
                                       // links) is the running executable
};
ojson to_json(const NxmRegistration& r);

// The handler of the scheme as the desktop (GLib) picks it: the first default of the mimeapps.list files (in their
// order) whose entry it can start, else the first entry it can start among the associations added in those files
// and the applications folders' mimeinfo.cache (an added association counts only for an entry of its own folder or
// a later one; removed ones do not count). An entry the desktop cannot start (desktop_entry.h) is passed over, as
// the desktop passes over it.
struct NxmHandler {
  NxmRegistration registration;
  std::optional<std::string> desktop_id;            // the handler's entry
  std::optional<std::string> first_listed_default;  // the first default named for the scheme that is installed,
                                                    // whether the desktop can start it or not
};
NxmHandler find_nxm_handler(const XdgDirs& dirs, const std::optional<std::string>& exe,
                            const std::optional<std::string>& path_env);
NxmRegistration check_nxm_registration(const XdgDirs& dirs, const std::optional<std::string>& exe);

// The scheme stays the player's choice: a start registers the program only when nothing handles nxm:// links, or
// this program does (its own entry, naming this path or an older one, or an entry that starts this executable), or
// the first default named for the scheme is this program's entry (one the desktop cannot start any more).
bool may_register_at_start(const NxmHandler& handler);

// The launcher link through which the entry starts a program whose path the desktop cannot use in Exec (a "%" in
// it): <data home>/ASLTModManager/bin/asltmm.
std::filesystem::path nxm_launcher_path(const std::filesystem::path& data_home);

// Writes <data home>/icons/com.aslt.mod-manager.png (the icon's bytes), the desktop entry
// <data home>/applications/com.aslt.mod-manager.desktop with Exec="<exe>" %u, and makes it the scheme's default in
// <config home>/mimeapps.list, keeping every other line there. Each file is written whole and renamed into place
// (through a link to its target, keeping its mode). When the desktop could not start the program from that Exec,
// the entry names the launcher link instead (made first); when it could not start that either, nothing of the
// entry is written and that is the failure. The first failure stops and is returned.
Status register_nxm_protocol(const XdgDirs& dirs, const std::filesystem::path& exe, std::string_view icon_png);

// The Desktop Entry rules, as pure text functions.
// A string value as written in the file: backslash, line feed, tab and carriage return escaped.
std::string desktop_string_value(std::string_view text);
// One argument of Exec as written in the file: in double quotes with '"', '`', '$' and '\' escaped, '%' doubled,
// then as a string value.
std::string desktop_exec_argument(std::string_view argument);
// Exec's arguments (after key_file_unescaped): blanks separate, double quotes group with their four escapes,
// "%%" is a percent sign; field codes such as "%u" stay as written. Nothing when a quote is not closed.
std::optional<std::vector<std::string>> desktop_exec_arguments(std::string_view exec);

// The desktop entry's text: the program's entry in the desktop's menu, which also opens nxm:// links. The same text
// is installed with the program (tools/desktop_entry.cpp), under the same name, so that the entry the program
// writes for itself stands in for the installed one as the menu's entry. `icon` is a file or an icon theme name.
std::string desktop_entry_text(const std::filesystem::path& exe, const std::filesystem::path& icon);
// mimeapps.list with `desktop_id` as the only default for `mime` in [Default Applications]; every other line kept.
std::string mimeapps_with_default(std::string_view text, std::string_view mime, std::string_view desktop_id);

}  // namespace aslt
