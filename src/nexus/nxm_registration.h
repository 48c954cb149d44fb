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
  bool registered = false;             // a default handler with a desktop entry was found
  std::optional<std::string> command;  // that entry's Exec, unquoted: its arguments joined by blanks
  bool points_to_self = false;         // the command, lower-cased, holds the running executable's path
};
ojson to_json(const NxmRegistration& r);

// Writes <data home>/icons/com.aslt.mod-manager.png (the icon's bytes), the desktop entry
// <data home>/applications/com.aslt.mod-manager.desktop with Exec="<exe>" %u, and makes it the scheme's default in
// <config home>/mimeapps.list, keeping every other line there. Each file is written whole and renamed into place
// (through a link to its target, keeping its mode). The first failure stops and is returned.
Status register_nxm_protocol(const XdgDirs& dirs, const std::filesystem::path& exe, std::string_view icon_png);

// The default handler of the scheme as the mimeapps.list files name it (in their order, the first listed entry that
// is installed), and its command; the record of an unregistered scheme when none is found or can be read.
NxmRegistration check_nxm_registration(const XdgDirs& dirs, const std::optional<std::string>& exe);

// The Desktop Entry rules, as pure text functions.
// A string value as written in the file: backslash, line feed, tab and carriage return escaped.
std::string desktop_string_value(std::string_view text);
// The same undone; nothing for an escape the rules do not know.
std::optional<std::string> desktop_string_unescaped(std::string_view value);
// One argument of Exec as written in the file: in double quotes with '"', '`', '$' and '\' escaped, '%' doubled,
// then as a string value.
std::string desktop_exec_argument(std::string_view argument);
// Exec's arguments (after desktop_string_unescaped): blanks separate, double quotes group with their four escapes,
// "%%" is a percent sign; field codes such as "%u" stay as written. Nothing when a quote is not closed.
std::optional<std::vector<std::string>> desktop_exec_arguments(std::string_view exec);

// The desktop entry's text.
std::string desktop_entry_text(const std::filesystem::path& exe, const std::filesystem::path& icon);
// mimeapps.list with `desktop_id` as the only default for `mime` in [Default Applications]; every other line kept.
std::string mimeapps_with_default(std::string_view text, std::string_view mime, std::string_view desktop_id);
// The desktop entries a key file's group lists for a key ("a.desktop;b.desktop;"), in order; nothing when the
// group has no such key.
std::optional<std::vector<std::string>> key_file_list(std::string_view text, std::string_view group,
                                                      std::string_view key);
// A key's value in a group, as written (not unescaped); nothing when absent.
std::optional<std::string> key_file_value(std::string_view text, std::string_view group, std::string_view key);

}  // namespace aslt
