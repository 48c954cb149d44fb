#include "nexus/nxm_registration.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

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
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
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
  if (fs::is_symlink(path, ec)) {
    target = fs::weakly_canonical(path, ec);
    if (ec) return make_error(describe(path, ec.message()));
  }
  struct stat st;
  const bool existed = ::stat(target.c_str(), &st) == 0;
  if (Status written = write_file_atomic(target, bytes); !written.ok())
    return make_error(describe(target, written.error()));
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

std::string_view trim_blanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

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
  if (line.size() < 2 || line.front() != '[' || line.back() != ']') return std::nullopt;
  return line.substr(1, line.size() - 2);
}

// "key=value" gives key and value, blanks around "=" dropped.
std::optional<std::pair<std::string_view, std::string_view>> key_value(std::string_view line) {
  std::string_view t = trim_blanks(line);
  if (t.empty() || t.front() == '#') return std::nullopt;
  size_t eq = t.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  return std::pair{trim_blanks(t.substr(0, eq)), trim_blanks(t.substr(eq + 1))};
}

std::optional<std::string> current_text(const std::optional<std::string>& exe) {
  if (!exe || exe->empty()) return std::nullopt;
  return unicode_lower(*exe);
}

}  // namespace

ojson to_json(const NxmRegistration& r) {
  ojson o;
  o["registered"] = r.registered;
  o["command"] = r.command ? ojson(*r.command) : ojson(nullptr);
  o["points_to_self"] = r.points_to_self;
  return o;
}

std::string desktop_string_value(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

std::optional<std::string> desktop_string_unescaped(std::string_view value) {
  std::string out;
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '\\') {
      out.push_back(value[i]);
      continue;
    }
    if (++i == value.size()) return std::nullopt;
    switch (value[i]) {
      case '\\': out.push_back('\\'); break;
      case 's': out.push_back(' '); break;
      case 'n': out.push_back('\n'); break;
      case 't': out.push_back('\t'); break;
      case 'r': out.push_back('\r'); break;
      default: return std::nullopt;
    }
  }
  return out;
}

std::string desktop_exec_argument(std::string_view argument) {
  std::string quoted = "\"";
  for (char c : argument) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted.push_back('\\');
    quoted.push_back(c);
    if (c == '%') quoted.push_back('%');
  }
  quoted.push_back('"');
  return desktop_string_value(quoted);
}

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
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=ASLT Mod Manager\n"
         "Exec=" + desktop_exec_argument(exe.string()) + " %u\n"
         "Icon=" + desktop_string_value(icon.string()) + "\n"
         "Terminal=false\n"
         "NoDisplay=true\n"
         "MimeType=" + kNxmMimeType + ";\n";
}

std::string mimeapps_with_default(std::string_view text, std::string_view mime, std::string_view desktop_id) {
  const std::string ours = std::string(mime) + "=" + std::string(desktop_id) + ";";
  std::vector<std::string> out;
  bool in_group = false, placed = false;
  size_t group_end = std::string::npos;  // where our line goes when the group holds none
  for (std::string_view line : lines_of(text)) {
    if (std::optional<std::string_view> name = group_name(line)) {
      in_group = *name == "Default Applications";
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
    if (!out.empty() && !trim_blanks(out.back()).empty()) out.emplace_back("");
    out.emplace_back("[Default Applications]");
    out.push_back(ours);
  }
  std::string result;
  for (const std::string& l : out) result += l + "\n";
  return result;
}

std::optional<std::string> key_file_value(std::string_view text, std::string_view group, std::string_view key) {
  bool in_group = false;
  for (std::string_view line : lines_of(text)) {
    if (std::optional<std::string_view> name = group_name(line)) {
      in_group = *name == group;
      continue;
    }
    if (!in_group) continue;
    if (auto kv = key_value(line); kv && kv->first == key) return std::string(kv->second);
  }
  return std::nullopt;
}

std::optional<std::vector<std::string>> key_file_list(std::string_view text, std::string_view group,
                                                      std::string_view key) {
  std::optional<std::string> value = key_file_value(text, group, key);
  if (!value) return std::nullopt;
  std::vector<std::string> out;
  std::string_view rest(*value);
  while (!rest.empty()) {
    size_t semi = rest.find(';');
    std::string_view item = trim_blanks(rest.substr(0, semi));
    if (!item.empty()) out.emplace_back(item);
    if (semi == std::string_view::npos) break;
    rest.remove_prefix(semi + 1);
  }
  return out;
}

Status register_nxm_protocol(const XdgDirs& dirs, const fs::path& exe, std::string_view icon_png) {
  if (!dirs.data_home) return make_error("no data folder (neither XDG_DATA_HOME nor HOME is set)");
  if (!dirs.config_home) return make_error("no config folder (neither XDG_CONFIG_HOME nor HOME is set)");
  if (!is_valid_utf8(exe.string())) return make_error(describe(exe, "the program's path is not valid UTF-8"));
  const fs::path icons = *dirs.data_home / "icons";
  const fs::path icon = icons / kIconFileName;
  const fs::path applications = *dirs.data_home / "applications";
  if (!is_valid_utf8(icon.string())) return make_error(describe(icon, "not valid UTF-8"));
  if (Status s = make_dirs(icons); !s.ok()) return s;
  if (Status s = rewrite_file(icon, icon_png); !s.ok()) return s;
  if (Status s = make_dirs(applications); !s.ok()) return s;
  if (Status s = rewrite_file(applications / kDesktopEntryId, desktop_entry_text(exe, icon)); !s.ok()) return s;

  if (Status s = make_dirs(*dirs.config_home); !s.ok()) return s;
  const fs::path mimeapps = *dirs.config_home / "mimeapps.list";
  Result<std::optional<std::string>> old = read_key_file(mimeapps);
  if (!old.ok()) return old;
  return rewrite_file(mimeapps, mimeapps_with_default(old->value_or(""), kNxmMimeType, kDesktopEntryId));
}

NxmRegistration check_nxm_registration(const XdgDirs& dirs, const std::optional<std::string>& exe) {
  for (const fs::path& list_file : mimeapps_files(dirs)) {
    Result<std::optional<std::string>> text = read_key_file(list_file);
    if (!text.ok() || !*text) continue;
    std::optional<std::vector<std::string>> ids = key_file_list(**text, "Default Applications", kNxmMimeType);
    if (!ids) continue;
    for (const std::string& id : *ids) {
      if (!is_safe_component(id)) continue;
      for (const fs::path& dir : application_dirs(dirs)) {
        Result<std::optional<std::string>> entry = read_key_file(dir / id);
        if (!entry.ok() || !*entry) continue;
        if (key_file_value(**entry, "Desktop Entry", "Hidden") == "true") continue;
        std::optional<std::string> exec = key_file_value(**entry, "Desktop Entry", "Exec");
        std::optional<std::string> unescaped = exec ? desktop_string_unescaped(*exec) : std::nullopt;
        std::optional<std::vector<std::string>> args =
            unescaped ? desktop_exec_arguments(*unescaped) : std::nullopt;
        if (!args || args->empty()) continue;
        std::string command;
        for (const std::string& a : *args) command += (command.empty() ? "" : " ") + a;
        command = trim_unicode(command);
        std::optional<std::string> self = current_text(exe);
        return NxmRegistration{true, command, self && unicode_lower(command).find(*self) != std::string::npos};
      }
    }
  }
  return NxmRegistration{};
}

}  // namespace aslt
