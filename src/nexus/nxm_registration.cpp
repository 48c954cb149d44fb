#include "nexus/nxm_registration.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <set>

#include "config/paths.h"
#include "nexus/desktop_entry.h"
#include "util/files.h"
#include "util/safe_write.h"
#include "util/unicode_case.h"
#include "util/utf8.h"

namespace aslt {
namespace {

namespace fs = std::filesystem;

// The key files read here are small; a larger one is not read at all.
constexpr size_t kMaxKeyFileBytes = 1 << 20;

std::string describe(const fs::path& path, const std::string& problem) { return path_text(path) + ": " + problem; }

// The file's bytes, nothing when it does not exist, or why it cannot be read (also when it is too large).
Result<std::optional<std::string>> read_key_file(const fs::path& path) {
  // O_NONBLOCK keeps the open from hanging on a FIFO placed at the path; the fstat test then
  // rejects anything that is not a regular file.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    // A missing file, or a missing folder on its path, is no error: callers treat it as empty or
    // absent.
    if (errno == ENOENT || errno == ENOTDIR) return std::optional<std::string>();
    return make_error(describe(path, std::strerror(errno)));
  }
  UniqueFd owned(fd);
  struct stat st;
  if (::fstat(fd, &st) != 0) return make_error(describe(path, std::strerror(errno)));
  if (!S_ISREG(st.st_mode)) return make_error(describe(path, "not a regular file"));
  std::string data;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    // An interrupted read is retried. The size test runs after each chunk, so at most one chunk
    // past the limit is held before the read gives up.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return make_error(describe(path, std::strerror(errno)));
    if (n == 0) break;
    data.append(buf, static_cast<size_t>(n));
    if (data.size() > kMaxKeyFileBytes) return make_error(describe(path, "larger than 1 MiB"));
  }
  return std::optional<std::string>(std::move(data));
}

// Writes the file whole through write_file_atomic; a link is followed to its target, and a file that was there
// keeps its mode.
Status rewrite_file(const fs::path& path, std::string_view bytes) {
  std::error_code ec;
  fs::path target = path;
  // A linked file is written through to its target, so the link stays in place and its target gets
  // the new bytes.
  if (fs::is_symlink(path, ec)) {
    target = fs::weakly_canonical(path, ec);
    if (ec) return make_error(describe(path, ec.message()));
  }
  struct stat st;
  // The old mode is read before the write and put back after it; a file that did not exist keeps
  // the mode the write gave it.
  const bool existed = ::stat(target.c_str(), &st) == 0;
  if (Status written = write_file_atomic(target, bytes); !written.ok())
    return make_error(describe(target, written.error()));
  // The mask 07777 keeps the permission, setuid, setgid and sticky bits and drops the file-type
  // bits.
  if (existed && ::chmod(target.c_str(), st.st_mode & 07777) != 0)
    return make_error(describe(target, std::strerror(errno)));
  return {};
}

Status make_dirs(const fs::path& dir) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return make_error(describe(dir, ec.message()));
  return {};
}

// Drops spaces and tabs at both ends and a trailing carriage return, so files with CRLF line ends
// read like LF ones.
std::string_view trim_blanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// A final newline gives no empty last line; blank lines in between are kept, so the text can be
// written back line for line.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> out;
  while (!text.empty()) {
    size_t nl = text.find('\n');
    out.push_back(text.substr(0, nl));
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return out;
}

// "[Name]" gives Name.
std::optional<std::string_view> group_name(std::string_view line) {
  line = trim_blanks(line);
  // Blanks around the brackets are ignored; "[]" gives an empty name.
  if (line.size() < 2 || line.front() != '[' || line.back() != ']') return std::nullopt;
  return line.substr(1, line.size() - 2);
}

// "key=value" gives key and value, blanks around "=" dropped.
std::optional<std::pair<std::string_view, std::string_view>> key_value(std::string_view line) {
  std::string_view t = trim_blanks(line);
  // Comment lines and lines without "=" are not pairs, so mimeapps_with_default copies them
  // through unchanged.
  if (t.empty() || t.front() == '#') return std::nullopt;
  size_t eq = t.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  return std::pair{trim_blanks(t.substr(0, eq)), trim_blanks(t.substr(eq + 1))};
}

// The launcher link to the program, replaced whole: made under a name of its own first and renamed into place (a
// link left by a cut start under that name is taken away by the next).
Status make_launcher(const fs::path& launcher, const fs::path& exe) {
  if (Status s = make_dirs(launcher.parent_path()); !s.ok()) return s;
  // A ".new" left by an earlier interrupted run is removed first, since symlink fails when the
  // name already exists.
  const fs::path fresh = launcher.string() + ".new";
  ::unlink(fresh.c_str());
  if (::symlink(exe.c_str(), fresh.c_str()) != 0) return make_error(describe(fresh, std::strerror(errno)));
  // rename replaces an existing launcher in one step, so the path never lacks one; on failure the
  // new link is removed.
  if (::rename(fresh.c_str(), launcher.c_str()) != 0) {
    Status failed = make_error(describe(launcher, std::strerror(errno)));
    ::unlink(fresh.c_str());
    return failed;
  }
  return {};
}

// A folder of the desktop's search and its mimeapps.list files, in the order they count.
struct ListFolder {
  fs::path path;
  // This folder's mimeapps files: the desktop-specific ones first, then mimeapps.list, then
  // defaults.list in applications folders only.
  std::vector<fs::path> lists;
  bool holds_entries = false;  // an applications folder
  size_t first_entries = 0;    // the first applications folder (index) whose entries its lists may name
};

struct FoundEntry {
  std::string id;
  UsableEntry entry;
};

// One lookup's reads: each file read once, with a size bound; a file that is missing or unreadable by the key-file
// rules counts as absent.
struct HandlerSearch {
  // Folders are ordered as the lookup ranks them: the config home, then the config dirs, then each
  // applications folder. An applications folder's lists may only name entries from its own index
  // on; a config folder's lists may name any entry.
  HandlerSearch(const XdgDirs& dirs, std::optional<std::string> path_env) : path_env(std::move(path_env)) {
    entry_dirs = application_dirs(dirs);
    auto lists_of = [&](const fs::path& folder, bool applications) {
      std::vector<fs::path> lists;
      // Example: a desktop named "gnome" gives "gnome-mimeapps.list", which is read before the
      // folder's plain mimeapps.list.
      for (const std::string& desktop : dirs.desktops) lists.push_back(folder / (desktop + "-mimeapps.list"));
      lists.push_back(folder / "mimeapps.list");
      if (applications) lists.push_back(folder / "defaults.list");
      return lists;
    };
    if (dirs.config_home) folders.push_back({*dirs.config_home, lists_of(*dirs.config_home, false), false, 0});
    for (const fs::path& d : dirs.config_dirs) folders.push_back({d, lists_of(d, false), false, 0});
    for (size_t i = 0; i < entry_dirs.size(); ++i)
      folders.push_back({entry_dirs[i], lists_of(entry_dirs[i], true), true, i});
  }

  // The file's bytes, read once; nothing when it is missing or cannot be read.
  const std::string* text_of(const fs::path& path) {
    // try_emplace adds an empty slot the first time a path is seen, so a failed read is remembered
    // and not retried; key_file caches parses the same way.
    auto [at, fresh] = texts.try_emplace(path);
    if (fresh) {
      Result<std::optional<std::string>> text = read_key_file(path);
      // Errors are dropped: a file that cannot be read for any reason, or is over the size bound,
      // counts as absent.
      if (text.ok()) at->second = std::move(*text);
    }
    return at->second ? &*at->second : nullptr;
  }

  const KeyFile* key_file(const fs::path& path) {
    auto [at, fresh] = key_files.try_emplace(path);
    if (fresh) {
      if (const std::string* text = text_of(path)) at->second = parse_key_file(*text);
    }
    return at->second ? &*at->second : nullptr;
  }

  // The id's file exists in an applications folder from index `from` on.
  bool installed(const std::string& id, size_t from) {
    // An id that is not a single safe path component is refused before it is joined onto a folder.
    if (!is_safe_component(id)) return false;
    for (size_t i = from; i < entry_dirs.size(); ++i)
      if (text_of(entry_dirs[i] / id)) return true;
    return false;
  }

  // The first entry of that id, from index `from` on, that the desktop can start.
  std::optional<FoundEntry> startable(const std::string& id, size_t from) {
    if (!is_safe_component(id)) return std::nullopt;
    for (size_t i = from; i < entry_dirs.size(); ++i) {
      const std::string* text = text_of(entry_dirs[i] / id);
      if (text == nullptr) continue;
      // Copies of the id are judged in folder order; an unusable earlier copy does not stop a
      // later usable one from being chosen.
      EntryVerdict verdict = judge_desktop_entry(*text, path_env);
      if (verdict.usable) return FoundEntry{id, std::move(*verdict.usable)};
    }
    return std::nullopt;
  }

  std::optional<std::string> path_env;
  std::vector<fs::path> entry_dirs;
  std::vector<ListFolder> folders;
  std::map<fs::path, std::optional<std::string>> texts;
  std::map<fs::path, std::optional<KeyFile>> key_files;
};

bool same_file(const std::string& a, const std::string& b) {
  std::error_code ec1, ec2;
  // weakly_canonical resolves links and dot pieces, so two spellings of one path compare equal; if
  // either call fails, the files count as different.
  fs::path ca = fs::weakly_canonical(a, ec1), cb = fs::weakly_canonical(b, ec2);
  return !ec1 && !ec2 && ca == cb;
}

NxmRegistration registration_of(const FoundEntry& found, const std::optional<std::string>& exe) {
  NxmRegistration r;
  r.registered = true;
  if (found.entry.exec) {
    // Exec is split by the desktop rules and rejoined with single spaces; when its quoting is
    // unbalanced, the raw Exec text is kept.
    std::optional<std::vector<std::string>> args = desktop_exec_arguments(*found.entry.exec);
    std::string command;
    if (args) {
      for (const std::string& a : *args) command += (command.empty() ? "" : " ") + a;
    } else {
      command = *found.entry.exec;
    }
    r.command = trim_unicode(command);
  }
  if (exe && !exe->empty()) {
    // Points to self when the command contains the executable path, compared without letter case,
    // or when the entry's program is the same file. Example: Exec="/opt/x/asltmm" %u gives the
    // command /opt/x/asltmm %u, which contains /opt/x/asltmm.
    const bool named = r.command && unicode_lower(*r.command).find(unicode_lower(*exe)) != std::string::npos;
    r.points_to_self = named || (found.entry.program && same_file(*found.entry.program, *exe));
  }
  return r;
}

}  // namespace

ojson to_json(const NxmRegistration& r) {
  ojson o;
  o["registered"] = r.registered;
  // A missing command is written as JSON null rather than left out.
  o["command"] = r.command ? ojson(*r.command) : ojson(nullptr);
  o["points_to_self"] = r.points_to_self;
  return o;
}

std::string desktop_string_value(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      // Backslash, newline, tab and carriage return become two-character escapes; every other byte
      // passes through unchanged.
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

std::string desktop_exec_argument(std::string_view argument) {
  std::string quoted = "\"";
  for (char c : argument) {
    // Characters special inside Exec quotes get a backslash, and "%" is doubled so it is not read
    // as a field code. The whole result is then string-escaped, which doubles each backslash
    // again: $x becomes "\$x", then "\\$x" in the file.
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted.push_back('\\');
    quoted.push_back(c);
    if (c == '%') quoted.push_back('%');
  }
  quoted.push_back('"');
  return desktop_string_value(quoted);
}

// Splits on space, tab and newline outside quotes, turns "%%" into "%" anywhere, and inside quotes
// drops the backslash before a double quote, backtick, dollar or backslash. Other field codes such
// as %u stay as text, and unclosed quotes give nothing.
std::optional<std::vector<std::string>> desktop_exec_arguments(std::string_view exec) {
  std::vector<std::string> args;
  std::string current;
  bool in_arg = false, quoted = false;
  for (size_t i = 0; i < exec.size(); ++i) {
    char c = exec[i];
    if (c == '%' && i + 1 < exec.size() && exec[i + 1] == '%') {
      current.push_back('%');
      in_arg = true;
      ++i;
    } else if (quoted) {
      if (c == '"') {
        quoted = false;
      } else if (c == '\\' && i + 1 < exec.size() && std::strchr("\"`$\\", exec[i + 1]) != nullptr) {
        current.push_back(exec[++i]);
      } else {
        current.push_back(c);
      }
    } else if (c == ' ' || c == '\t' || c == '\n') {
      if (in_arg) args.push_back(std::move(current));
      current.clear();
      in_arg = false;
    } else if (c == '"') {
      // A quote opens quoting even in mid-word, so a"b c" gives the single argument "ab c". A lone
      // "" still gives an empty argument, because in_arg is set.
      quoted = in_arg = true;
    } else {
      current.push_back(c);
      in_arg = true;
    }
  }
  if (quoted) return std::nullopt;
  if (in_arg) args.push_back(std::move(current));
  return args;
}

std::string desktop_entry_text(const fs::path& exe, const fs::path& icon) {
  // Exec names the program, quoted, followed by %u, so the desktop passes the link as one
  // argument; MimeType lists the nxm type.
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=ASLT Mod Manager\n"
         "Exec=" + desktop_exec_argument(exe.string()) + " %u\n"
         "Icon=" + desktop_string_value(icon.string()) + "\n"
         "Terminal=false\n"
         "Categories=Game;\n"
         "MimeType=" + kNxmMimeType + ";\n";
}

// Only the mime's line inside [Default Applications] is rewritten: the first such line becomes
// ours, later copies are dropped, and every other line is kept. Without such a line, ours goes
// after the group's last non-blank line; without the group, a new group is appended.
std::string mimeapps_with_default(std::string_view text, std::string_view mime, std::string_view desktop_id) {
  const std::string ours = std::string(mime) + "=" + std::string(desktop_id) + ";";
  std::vector<std::string> out;
  bool in_group = false, placed = false;
  size_t group_end = std::string::npos;  // where our line goes when the group holds none
  for (std::string_view line : lines_of(text)) {
    if (std::optional<std::string_view> name = group_name(line)) {
      in_group = *name == "Default Applications";
      // group_end starts just past the header and moves past each non-blank line of the group.
      // Example: "[Default Applications]", "a=b;", "" gives group_end 2, so ours goes before the
      // blank line. With two such groups, the last one counts.
      if (in_group) group_end = out.size() + 1;
      out.emplace_back(line);
      continue;
    }
    if (in_group) {
      std::optional<std::pair<std::string_view, std::string_view>> kv = key_value(line);
      if (kv && kv->first == mime) {
        if (!placed) out.push_back(ours);
        placed = true;
        continue;
      }
      if (!trim_blanks(line).empty()) group_end = out.size() + 1;
    }
    out.emplace_back(line);
  }
  if (!placed && group_end != std::string::npos) {
    out.insert(out.begin() + static_cast<std::ptrdiff_t>(group_end), ours);
  } else if (!placed) {
    // A blank separator is added only when the text does not already end in a blank line.
    if (!out.empty() && !trim_blanks(out.back()).empty()) out.emplace_back("");
    out.emplace_back("[Default Applications]");
    out.push_back(ours);
  }
  std::string result;
  // Every line, the last included, ends with a newline; untouched lines keep any carriage return
  // they had.
  for (const std::string& l : out) result += l + "\n";
  return result;
}

fs::path nxm_launcher_path(const fs::path& data_home) { return data_home / kAppDataFolderName / "bin" / "asltmm"; }

Status register_nxm_protocol(const XdgDirs& dirs, const fs::path& exe, std::string_view icon_png) {
  // Both homes are checked before anything is written, so a missing one fails with no file
  // changed.
  if (!dirs.data_home) return make_error("no data folder (neither XDG_DATA_HOME nor HOME is set)");
  if (!dirs.config_home) return make_error("no config folder (neither XDG_CONFIG_HOME nor HOME is set)");
  // The path goes into UTF-8 text files, so a path that is not valid UTF-8 is refused.
  if (!is_valid_utf8(exe.string())) return make_error(describe(exe, "the program's path is not valid UTF-8"));
  const fs::path icons = *dirs.data_home / "icons";
  const fs::path icon = icons / kIconFileName;
  const fs::path applications = *dirs.data_home / "applications";
  if (!is_valid_utf8(icon.string())) return make_error(describe(icon, "not valid UTF-8"));
  if (Status s = make_dirs(icons); !s.ok()) return s;
  // The icon is written first; a later failure leaves it in place.
  if (Status s = rewrite_file(icon, icon_png); !s.ok()) return s;

  // The entry is written only in a form the desktop can start; GLib cannot start a path holding "%" from Exec.
  const std::optional<std::string> path_env = program_search_path();
  std::string entry = desktop_entry_text(exe, icon);
  EntryVerdict verdict = judge_desktop_entry(entry, path_env);
  // When the direct path cannot be started as written, a launcher link at a fixed path under the
  // data home stands in for it, and the new entry is judged again.
  if (!verdict.usable) {
    const fs::path launcher = nxm_launcher_path(*dirs.data_home);
    // The launcher's own path must be free of "%" too, or it would fail for the same reason.
    if (launcher.string().find('%') != std::string::npos)
      return make_error(describe(exe, "the desktop cannot start this path (" + verdict.problem +
                                          "), nor a launcher in " + path_text(launcher.parent_path())));
    if (Status s = make_launcher(launcher, exe); !s.ok()) return s;
    entry = desktop_entry_text(launcher, icon);
    verdict = judge_desktop_entry(entry, path_env);
    if (!verdict.usable)
      return make_error(describe(launcher, "the desktop cannot start the program through it: " + verdict.problem));
  }
  if (Status s = make_dirs(applications); !s.ok()) return s;
  // The entry is written before the default that names it.
  if (Status s = rewrite_file(applications / kDesktopEntryId, entry); !s.ok()) return s;

  if (Status s = make_dirs(*dirs.config_home); !s.ok()) return s;
  const fs::path mimeapps = *dirs.config_home / "mimeapps.list";
  // A missing mimeapps.list starts from empty text; an unreadable or oversized one stops the
  // registration rather than being overwritten.
  Result<std::optional<std::string>> old = read_key_file(mimeapps);
  if (!old.ok()) return old;
  return rewrite_file(mimeapps, mimeapps_with_default(old->value_or(""), kNxmMimeType, kDesktopEntryId));
}

NxmHandler find_nxm_handler(const XdgDirs& dirs, const std::optional<std::string>& exe,
                            const std::optional<std::string>& path_env) {
  HandlerSearch search(dirs, path_env);
  NxmHandler handler;
  std::optional<FoundEntry> found;
  // The defaults first, in the order of the lists (the first installed one comes no later than the one found).
  for (const ListFolder& folder : search.folders) {
    for (const fs::path& list : folder.lists) {
      const KeyFile* file = search.key_file(list);
      if (file == nullptr) continue;
      for (const std::string& id : file->list("Default Applications", kNxmMimeType)) {
        // first_listed_default keeps the first listed id that has a file at all, even one that
        // cannot start, so may_register_at_start can see that the user picked this program's
        // entry.
        if (!handler.first_listed_default && search.installed(id, 0)) handler.first_listed_default = id;
        // Defaults are searched from folder index 0, so a default may name an entry in any
        // applications folder.
        if ((found = search.startable(id, 0))) break;
      }
      if (found) break;
    }
    if (found) break;
  }
  // Then the entries that say they handle it.
  if (!found) {
    // removed and tried persist across folders: a removal hides the id in the same folder and
    // every later one, and each id is judged only once.
    std::set<std::string> removed, tried;
    for (const ListFolder& folder : search.folders) {
      std::vector<std::pair<std::string, size_t>> candidates;  // id, the first applications folder it may be in
      for (const fs::path& list : folder.lists) {
        // defaults.list holds only defaults, so it is skipped in this pass.
        if (list.filename() == "defaults.list") continue;
        if (const KeyFile* file = search.key_file(list)) {
          for (const std::string& id : file->list("Removed Associations", kNxmMimeType)) removed.insert(id);
          for (const std::string& id : file->list("Added Associations", kNxmMimeType))
            candidates.emplace_back(id, folder.first_entries);
        }
      }
      if (folder.holds_entries) {
        if (const KeyFile* cache = search.key_file(folder.path / "mimeinfo.cache"))
          for (const std::string& id : cache->list("MIME Cache", kNxmMimeType))
            candidates.emplace_back(id, folder.first_entries);
      }
      for (const auto& [id, from] : candidates) {
        if (removed.count(id) || !tried.insert(id).second) continue;
        if ((found = search.startable(id, from))) break;
      }
      if (found) break;
    }
  }
  // With no startable handler, desktop_id and registration stay at their defaults.
  if (!found) return handler;
  handler.desktop_id = found->id;
  handler.registration = registration_of(*found, exe);
  return handler;
}

NxmRegistration check_nxm_registration(const XdgDirs& dirs, const std::optional<std::string>& exe) {
  return find_nxm_handler(dirs, exe, program_search_path()).registration;
}

bool may_register_at_start(const NxmHandler& handler) {
  // Claiming is allowed when nothing handles the scheme, when the handler runs this program, or
  // when the chosen or first listed default is this program's own entry id.
  if (!handler.registration.registered || handler.registration.points_to_self) return true;
  return handler.desktop_id == kDesktopEntryId || handler.first_listed_default == kDesktopEntryId;
}

}  // namespace aslt
