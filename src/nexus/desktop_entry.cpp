/*
 * Reads desktop entries under GLib's rules to decide whether the desktop can start them.
 * parse_key_file splits the text into groups of raw values, and text and list undo the key-file
 * escapes only when asked. judge_desktop_entry checks the first group, Type, TryExec and Exec in
 * that order and stops at the first failing check. Exec is split in two passes: shell_tokens finds
 * the word boundaries while keeping quotes and escapes, then shell_unquoted strips them from each
 * word. find_program then looks the first word up along PATH.
 */
#include "nexus/desktop_entry.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "util/utf8.h"

namespace aslt {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view trim_left(std::string_view s) {
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  return s;
}

std::string_view trim_right(std::string_view s) {
  while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
  return s;
}

// "[Name]" with nothing but blanks or tabs after the "]": the name.
std::optional<std::string_view> group_of(std::string_view line) {
  if (!line.starts_with('[')) return std::nullopt;
  // The first ']' ends the name, so "[a]b]" is no group line because "b]" follows that bracket.
  size_t close = line.find(']');
  if (close == std::string_view::npos) return std::nullopt;
  for (char c : line.substr(close + 1))
    if (c != ' ' && c != '\t') return std::nullopt;
  // "[]" yields an empty name, which still counts as a group.
  return line.substr(1, close - 1);
}

// The words of a command line as GLib's tokenizer leaves them: still quoted and escaped.
std::optional<std::vector<std::string>> shell_tokens(std::string_view line) {
  std::vector<std::string> tokens;
  std::optional<std::string> token;
  // The quote state decides how the next character is read; only '\'' and '"' leave their
  // character in the token.
  char quote = '\0';      // '\'', '"', '\\' (the next character is escaped) or '#' (a comment)
  bool escaped = false;   // an odd number of backslashes just before: a '"' here does not close
  auto end_token = [&] {
    if (token) tokens.push_back(std::move(*token));
    token.reset();
  };
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    // After a backslash the next character is kept together with its backslash for shell_unquoted
    // to undo; a backslash before a line feed joins the two lines and adds nothing.
    if (quote == '\\') {
      if (c != '\n') {
        token.emplace(token.value_or(""));
        *token += '\\';
        *token += c;
      }
      quote = '\0';
    } else if (quote == '#') {
      while (i < line.size() && line[i] != '\n') ++i;
      quote = '\0';
      if (i == line.size()) break;
    } else if (quote != '\0') {
      // Inside double quotes a '"' after an odd run of backslashes stays inside, so in "a\"b" the
      // middle quote does not close. A single quote closes at the next single quote whatever
      // precedes it.
      if (c == quote && !(quote == '"' && escaped)) quote = '\0';
      token.emplace(token.value_or(""));
      *token += c;
    } else if (c == '\n') {
      end_token();
    } else if (c == ' ' || c == '\t') {
      if (token && !token->empty()) end_token();
    } else if (c == '\'' || c == '"') {
      token.emplace(token.value_or(""));
      *token += c;
      quote = c;
    } else if (c == '\\') {
      quote = c;
    } else if (c == '#' && (i == 0 || line[i - 1] == ' ' || line[i - 1] == '\n')) {
      quote = c;
    } else {
      token.emplace(token.value_or(""));
      *token += c;
    }
    // Each backslash flips the flag and any other character clears it, so after two backslashes a
    // '"' closes again.
    escaped = i < line.size() && line[i] == '\\' ? !escaped : false;
  }
  end_token();
  // An open quote or a trailing lone backslash leaves the state set, and a line of only blanks or
  // a comment yields no tokens; both fail.
  if (quote != '\0' || tokens.empty()) return std::nullopt;
  return tokens;
}

// One word with its quotes and escapes undone; nothing for an unclosed quote.
std::optional<std::string> shell_unquoted(std::string_view token) {
  // Before any character not listed here, a backslash inside double quotes is kept, so "a\$b"
  // gives a$b but "a\qb" gives a\qb.
  constexpr std::string_view kEscapedInQuotes = "\"\\`$\n";
  std::string out;
  size_t i = 0;
  while (i < token.size()) {
    const char c = token[i];
    if (c == '\\') {
      // Outside quotes the backslash drops itself and keeps the next character; before a line feed
      // both vanish, and a final lone backslash is dropped.
      if (++i < token.size()) {
        if (token[i] != '\n') out += token[i];
        ++i;
      }
    } else if (c == '\'') {
      // Everything up to the next single quote is taken literally, backslashes included.
      size_t close = token.find('\'', i + 1);
      if (close == std::string_view::npos) return std::nullopt;
      out.append(token.substr(i + 1, close - i - 1));
      i = close + 1;
    } else if (c == '"') {
      for (++i;; ++i) {
        if (i >= token.size()) return std::nullopt;
        if (token[i] == '"') break;
        if (token[i] == '\\' && i + 1 < token.size() && kEscapedInQuotes.find(token[i + 1]) != std::string_view::npos) {
          out += token[++i];
        } else {
          out += token[i];
        }
      }
      // Steps past the closing quote.
      ++i;
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

bool is_program_file(const std::string& path) {
  struct stat st;
  // access() tests execute permission for the real user, and stat must also succeed before the
  // mode bits are read.
  if (::access(path.c_str(), X_OK) != 0 || ::stat(path.c_str(), &st) != 0) return false;
  // Root passes access() for any file: an executable bit must be set, as GLib asks.
  return !S_ISDIR(st.st_mode) && (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0;
}

}  // namespace

const std::string* KeyFile::raw(const std::string& group, const std::string& key) const {
  auto g = groups.find(group);
  if (g == groups.end()) return nullptr;
  auto k = g->second.find(key);
  // The pointer refers into the KeyFile's own map, so it must not outlive the KeyFile.
  return k == g->second.end() ? nullptr : &k->second;
}

std::optional<std::string> KeyFile::text(const std::string& group, const std::string& key) const {
  const std::string* value = raw(group, key);
  if (value == nullptr) return std::nullopt;
  // A key present with an empty value yields an empty string rather than nothing.
  return key_file_unescaped(*value);
}

std::vector<std::string> KeyFile::list(const std::string& group, const std::string& key) const {
  std::vector<std::string> out;
  const std::string* value = raw(group, key);
  if (value == nullptr) return out;
  std::string_view rest(*value);
  while (!rest.empty()) {
    size_t semi = rest.find(';');
    std::string item = key_file_unescaped(rest.substr(0, semi));  // blanks around an item are part of it
    if (!item.empty()) out.push_back(std::move(item));
    if (semi == std::string_view::npos) break;
    rest.remove_prefix(semi + 1);
  }
  return out;
}

std::optional<KeyFile> parse_key_file(std::string_view text) {
  KeyFile file;
  // Points at the group that receives the next key lines; it stays null until the first group
  // line.
  std::map<std::string, std::string>* group = nullptr;
  while (!text.empty()) {
    size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
    // Only a '\r' before a line feed is dropped, so a final "a=b\r" without a line feed keeps the
    // value "b\r".
    if (nl != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    // Each line is checked as UTF-8 before trimming, so one invalid byte anywhere rejects the
    // whole file.
    if (!is_valid_utf8(line)) return std::nullopt;
    line = trim_left(line);
    // Only whole lines are comments; a '#' after a value belongs to the value.
    if (line.empty() || line.front() == '#') continue;
    if (std::optional<std::string_view> name = group_of(line)) {
      // first_group is set only while no group exists yet, so repeating an earlier group later
      // does not change it.
      if (file.groups.empty()) file.first_group = std::string(*name);
      group = &file.groups[std::string(*name)];
      continue;
    }
    size_t eq = line.find('=');
    // After the left trim a line starting with '=' has no key, so it is refused with the other
    // malformed lines.
    if (eq == std::string_view::npos || eq == 0 || group == nullptr) return std::nullopt;
    std::string_view key = trim_right(line.substr(0, eq));
    if (key.empty()) return std::nullopt;
    (*group)[std::string(key)] = std::string(trim_left(line.substr(eq + 1)));
  }
  return file;
}

std::string key_file_unescaped(std::string_view value) {
  std::string out;
  for (size_t i = 0; i < value.size(); ++i) {
    // A lone backslash at the end is copied as it stands.
    if (value[i] != '\\' || i + 1 == value.size()) {
      out.push_back(value[i]);
      continue;
    }
    // The escaped character is consumed here, so two backslashes followed by 's' give a backslash
    // and 's', not a backslash and a space.
    switch (value[++i]) {
      case 's': out.push_back(' '); break;
      case 'n': out.push_back('\n'); break;
      case 't': out.push_back('\t'); break;
      case 'r': out.push_back('\r'); break;
      case '\\': out.push_back('\\'); break;
      default:
        out.push_back('\\');
        out.push_back(value[i]);
    }
  }
  return out;
}

std::optional<std::vector<std::string>> shell_words(std::string_view command) {
  std::optional<std::vector<std::string>> tokens = shell_tokens(command);
  if (!tokens) return std::nullopt;
  std::vector<std::string> words;
  // Every token must unquote, so one bad word fails the whole line.
  for (const std::string& token : *tokens) {
    std::optional<std::string> word = shell_unquoted(token);
    if (!word) return std::nullopt;
    words.push_back(std::move(*word));
  }
  return words;
}

std::optional<std::string> find_program(const std::string& name, const std::optional<std::string>& path_env) {
  // A name containing '/' is tested as given, relative to the current folder when relative,
  // without searching PATH.
  if (name.find('/') != std::string::npos) {
    if (!is_program_file(name)) return std::nullopt;
    return name;
  }
  // An empty PATH string is a single empty element, so the name is tried only as ./name.
  std::string_view rest = path_env ? std::string_view(*path_env) : std::string_view("/bin:/usr/bin:.");
  for (;;) {
    size_t colon = rest.find(':');
    std::string_view dir = rest.substr(0, colon);
    // With PATH "/usr/bin::/opt" the name foo is tried as /usr/bin/foo, then ./foo, then /opt/foo.
    std::string candidate = (dir.empty() ? std::string(".") : std::string(dir)) + "/" + name;
    // An empty name never matches, yet every element is still walked before nothing is returned.
    if (!name.empty() && is_program_file(candidate)) return candidate;
    if (colon == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(colon + 1);
  }
}

std::optional<std::string> program_search_path() {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return std::nullopt;
  return std::string(path);
}

EntryVerdict judge_desktop_entry(std::string_view text, const std::optional<std::string>& path_env) {
  constexpr const char* kGroup = "Desktop Entry";
  std::optional<KeyFile> file = parse_key_file(text);
  if (!file) return {std::nullopt, "not a key file"};
  // Compares with the first group line, so a file whose [Desktop Entry] comes after another group
  // is refused.
  if (file->first_group != kGroup) return {std::nullopt, "its first group is not [Desktop Entry]"};
  // A missing Type compares unequal to "Application" and is refused too.
  if (file->text(kGroup, "Type") != "Application") return {std::nullopt, "its Type is not Application"};
  std::optional<std::string> try_exec = file->text(kGroup, "TryExec");
  // An empty TryExec counts as unset.
  if (try_exec && !try_exec->empty() && !find_program(*try_exec, path_env))
    return {std::nullopt, "its TryExec program " + *try_exec + " is not found"};
  UsableEntry entry;
  entry.exec = file->text(kGroup, "Exec");
  // A missing or empty Exec still passes, leaving program unset.
  if (entry.exec && !entry.exec->empty()) {
    std::optional<std::vector<std::string>> words = shell_words(*entry.exec);
    if (!words) return {std::nullopt, "its Exec cannot be split into words"};
    // words is never empty here, because shell_tokens fails on a line without tokens; only the
    // first word is looked up.
    entry.program = find_program(words->front(), path_env);
    if (!entry.program) return {std::nullopt, "its program " + words->front() + " is not found"};
  }
  // An empty problem marks a usable entry.
  return {std::move(entry), ""};
}

}  // namespace aslt
