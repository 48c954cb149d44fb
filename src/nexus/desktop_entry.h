#pragma once
// Desktop entries and the key files around them (mimeapps.list, mimeinfo.cache) read the way GLib reads them, so
// that what the program finds is what the desktop starts: a file GLib refuses is refused here too.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace aslt {

// A key file by GLib's rules: lines of "[Group]", "key=value" (blanks around the key and before the value
// dropped, the value otherwise as written), "#" comments and blank lines, each line UTF-8, a "\r" before a line end
// dropped. Any other line, or a key before the first group, makes the whole file unreadable. A group written twice
// is one group; a key written twice keeps its last value.
struct KeyFile {
  std::string first_group;
  std::map<std::string, std::map<std::string, std::string>> groups;

  // The value as written (escapes not undone); nothing when the group or the key is missing.
  const std::string* raw(const std::string& group, const std::string& key) const;
  // The value with the key-file escapes undone ("\s", "\n", "\t", "\r", "\\"; any other escape kept as written).
  std::optional<std::string> text(const std::string& group, const std::string& key) const;
  // A list value ("a.desktop;b.desktop;"): its items in order, empty ones dropped (a blank is part of an item).
  std::vector<std::string> list(const std::string& group, const std::string& key) const;
};
std::optional<KeyFile> parse_key_file(std::string_view text);

// The key-file escapes undone: "\s", "\n", "\t", "\r" and "\\"; a backslash before anything else stays.
std::string key_file_unescaped(std::string_view value);

// A command line split as GLib's shell parser splits Exec: words apart at unquoted blanks, tabs and line feeds;
// single quotes literal; in double quotes a backslash escapes '"', '\', '`', '$' and a line feed; outside quotes a
// backslash escapes any character; "#" at the start of a word begins a comment. Nothing for an unclosed quote or
// an empty line.
std::optional<std::vector<std::string>> shell_words(std::string_view command);

// Where the system finds a program as GLib does: a name with a "/" as it stands, any other along PATH (every
// element, an empty one the current folder; "/bin:/usr/bin:." when PATH is unset). The program must be executable
// and not a folder. Nothing when it is not found.
std::optional<std::string> find_program(const std::string& name, const std::optional<std::string>& path_env);
// $PATH as the environment holds it now.
std::optional<std::string> program_search_path();

// A desktop entry the desktop can start: "Desktop Entry" is its first group, its Type is "Application", its
// TryExec (when set) and the first word of its Exec (when set) are programs find_program finds. Why not, when not.
struct UsableEntry {
  std::optional<std::string> exec;     // Exec, escapes undone
  std::optional<std::string> program;  // where Exec's program was found
};
struct EntryVerdict {
  std::optional<UsableEntry> usable;
  std::string problem;  // when not usable
};
EntryVerdict judge_desktop_entry(std::string_view text, const std::optional<std::string>& path_env);

}  // namespace aslt
