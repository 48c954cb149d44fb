/*
 * Turns a game log into a CrashReport with one pass over its lines and one pass over a table of
 * crash patterns. The line pass counts error and warning tags and collects loaded mods, manifest
 * complaints and per-mod error samples. Afterwards, complaints about mods that did load become
 * notices, and the rest feed the manifest issue and the involved-mod list. Each pattern is matched
 * case-insensitively against the whole text, with at most one issue per reason, and to_json
 * renders the report for the page.
 */
#include "game/crash_rules.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "game/log_lines.h"
#include "util/text.h"
#include "util/unicode_case.h"
#include "util/utf8.h"

namespace aslt {
namespace {

constexpr std::string_view kLoadedMarker = "Finished mod initialization for '";
constexpr std::string_view kErrorTag = "[ERROR]";
constexpr std::string_view kWarnTag = "[WARN]";
constexpr std::string_view kManifestDetailPrefix = "以下 MOD 的 manifest 文件缺少 id 字段: ";
constexpr std::string_view kManifestSample = "manifest 格式不正确，MOD 未加载";
constexpr std::string_view kNoticeFormat = "{}/{}: {} 不是 MOD 清单，是配置文件（MOD 已正常加载）";

// A mod that the game reports as loaded.
struct LoadedModLine {
  std::string name;
  std::string id;
};

// A manifest error line: the mod folder and the file the game took for its manifest.
struct ManifestComplaint {
  std::string folder;
  std::string file;
};

bool has(std::string_view line, std::string_view part) { return line.find(part) != std::string_view::npos; }

// "… Finished mod initialization for 'Name' (id)…"
std::optional<LoadedModLine> loaded_mod(std::string_view line) {
  // Called only on lines holding kLoadedMarker, which contains "for '", so the find succeeds. The
  // name runs to "' (" and the id to the next ")": "…for 'Foo' (foo.id)" gives name Foo and id
  // foo.id.
  std::string_view after = line.substr(line.find("for '") + 5);
  size_t name_end = after.find("' (");
  if (name_end == std::string_view::npos) return std::nullopt;
  std::string_view rest = after.substr(name_end + 3);
  size_t id_end = rest.find(')');
  if (id_end == std::string_view::npos) return std::nullopt;
  return LoadedModLine{std::string(after.substr(0, name_end)), std::string(rest.substr(0, id_end))};
}

// The line from its first "mods" on, split at every "/" and "\"; empty when there is no "mods".
std::vector<std::string_view> mods_path_pieces(std::string_view line) {
  std::vector<std::string_view> pieces;
  // The first "mods" anywhere in the line starts the path: "[ERROR] at mods/Foo/Foo.dll" splits
  // into "mods", "Foo" and "Foo.dll", so piece 1 is the mod folder.
  size_t at = line.find("mods");
  if (at == std::string_view::npos) return pieces;
  std::string_view path = line.substr(at);
  size_t start = 0;
  for (;;) {
    size_t sep = path.find_first_of("/\\", start);
    pieces.push_back(path.substr(start, sep == std::string_view::npos ? std::string_view::npos : sep - start));
    if (sep == std::string_view::npos) return pieces;
    start = sep + 1;
  }
}

void strip_all(std::string_view& name, std::string_view suffix) {
  // Repeated suffixes are all removed: "a.json.json" becomes "a".
  while (name.size() >= suffix.size() && name.substr(name.size() - suffix.size()) == suffix)
    name.remove_suffix(suffix.size());
}

// A file name of a mod's own files stands for the mod: "Foo.dll", "Foo.pck" and "Foo.json" are all Foo.
std::string mod_name_of(std::string_view piece) {
  for (std::string_view suffix : {".json", ".dll", ".pck"}) strip_all(piece, suffix);
  return std::string(piece);
}

std::string error_sample(std::string_view line) {
  std::string without;
  size_t start = 0;
  // Removes every [ERROR] tag while keeping the text around each one, then trims the result and
  // shortens it to kSampleChars characters.
  for (size_t at; (at = line.find(kErrorTag, start)) != std::string_view::npos; start = at + kErrorTag.size())
    without.append(line.substr(start, at - start));
  without.append(line.substr(start));
  return take_chars(trim_unicode(without), kSampleChars);
}

// The mods named by error lines with their samples, in order of first appearance.
class ErrorsByMod {
 public:
  void add(std::string name, std::string sample) {
    // index_ maps a name to its slot in mods_, so a repeated name adds its sample to the existing
    // entry and the order of first appearance is kept.
    auto [it, fresh] = index_.try_emplace(name, mods_.size());
    if (fresh) mods_.push_back({std::move(name), {}});
    mods_[it->second].samples.push_back(std::move(sample));
  }
  std::vector<InvolvedMod> involved() const {
    std::vector<InvolvedMod> out;
    // add always pushes a sample along with a new Mod, so each Mod has at least one; the first
    // sample is the one reported.
    for (const Mod& m : mods_) out.push_back({m.name, m.samples.size(), m.samples.front()});
    return out;
  }

 private:
  struct Mod {
    std::string name;
    std::vector<std::string> samples;
  };
  std::vector<Mod> mods_;
  std::unordered_map<std::string, size_t> index_;
};

std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) out += separator;
    out += parts[i];
  }
  return out;
}

ojson texts_json(const std::vector<std::string>& texts) {
  ojson out = ojson::array();
  for (const std::string& t : texts) out.push_back(t);
  return out;
}

}  // namespace

// Rows are tried in table order. Several patterns share a reason, and only the first matching row
// of each reason produces an issue.
const std::array<CrashPattern, 12>& crash_patterns() {
  static const std::array<CrashPattern, 12> table = {{
      {"State divergence", "联机状态不同步", "你的客户端状态与房主不一致，被服务器踢出。确保双方 MOD 完全相同。"},
      {"StateDivergence", "联机状态不同步", "你的客户端状态与房主不一致，被服务器踢出。确保双方 MOD 完全相同。"},
      {"OutOfMemoryException", "内存不足", "游戏耗尽内存。尝试关闭后台程序，或减少加载的 MOD 数量。"},
      {"out of memory", "内存不足", "游戏耗尽内存。尝试关闭后台程序，或减少加载的 MOD 数量。"},
      {"StackOverflowException", "堆栈溢出", "可能是某个 MOD 导致无限递归。尝试逐个禁用 MOD 排查。"},
      {"NullReferenceException", "空引用异常", "MOD 或游戏内部发生空引用异常。"},
      {"is missing the 'id' field", "MOD 清单格式错误", "部分 MOD 的 manifest 文件缺少 id 字段，游戏无法加载这些 MOD。"},
      {"Connection timed out", "网络连接超时", "联机服务器连接超时，检查网络状况或更换服务器。"},
      {"FATAL", "致命错误", "游戏发生未处理的异常导致崩溃。"},
      {"Unhandled exception", "致命错误", "游戏发生未处理的异常导致崩溃。"},
      {"Application crashed", "致命错误", "游戏发生未处理的异常导致崩溃。"},
      {"rendering device lost", "显卡驱动崩溃", "渲染设备丢失，尝试更新显卡驱动或降低画质设置。"},
  }};
  return table;
}

ojson to_json(const CrashReport& r) {
  ojson issues = ojson::array();
  for (const CrashIssue& i : r.issues) {
    ojson issue = ojson::object();
    issue["reason"] = i.reason;
    issue["detail"] = i.detail;
    issue["mods"] = texts_json(i.mods);
    issues.push_back(std::move(issue));
  }
  ojson involved = ojson::array();
  for (const InvolvedMod& m : r.involved_mods) {
    ojson mod = ojson::object();
    mod["name"] = m.name;
    mod["errorCount"] = m.error_count;
    mod["sample"] = m.sample;
    involved.push_back(std::move(mod));
  }
  ojson out = ojson::object();
  out["issues"] = std::move(issues);
  out["logFile"] = r.log_file ? ojson(*r.log_file) : ojson(nullptr);
  out["errorCount"] = r.error_count;
  out["warnCount"] = r.warn_count;
  out["involvedMods"] = std::move(involved);
  out["loadedMods"] = texts_json(r.loaded_mods);
  out["notices"] = texts_json(r.notices);
  return out;
}

CrashReport analyze_log_text(std::string_view text) {
  CrashReport report;
  std::vector<LoadedModLine> loaded;
  std::vector<ManifestComplaint> complaints;
  ErrorsByMod errors;

  for_each_log_line(text, [&](std::string_view line) {
    bool error = has(line, kErrorTag);
    report.error_count += error;
    report.warn_count += has(line, kWarnTag);
    if (has(line, kLoadedMarker)) {
      if (std::optional<LoadedModLine> mod = loaded_mod(line)) loaded.push_back(std::move(*mod));
    } else if (error && has(line, "Mod manifest") && has(line, "is missing")) {
      std::vector<std::string_view> pieces = mods_path_pieces(line);
      if (pieces.size() >= 3) complaints.push_back({std::string(pieces[1]), trim_unicode(pieces[2])});
    } else if (error && !has(line, "Mod manifest") && !has(line, "is missing the")) {
      std::vector<std::string_view> pieces = mods_path_pieces(line);
      if (pieces.size() >= 2) errors.add(mod_name_of(pieces[1]), error_sample(line));
    }
  });

  std::unordered_set<std::string> loaded_ids;
  for (const LoadedModLine& m : loaded) loaded_ids.insert(m.id);
  std::vector<std::string> missing_ids;
  for (const ManifestComplaint& c : complaints) {
    // A complaint whose folder matches the id of a loaded mod becomes a notice rather than a
    // missing-id entry.
    if (loaded_ids.count(c.folder)) report.notices.push_back(fill(kNoticeFormat, {c.folder, c.file, c.file}));
    else missing_ids.push_back(c.folder);
  }

  // Both sides are lowered, so "Out Of Memory" in the log matches the "out of memory" row.
  std::string lowered = unicode_lower(text);
  for (const CrashPattern& row : crash_patterns()) {
    bool reason_taken = false;
    for (const CrashIssue& i : report.issues) reason_taken = reason_taken || i.reason == row.reason;
    // The manifest row is skipped when every complaint became a notice, even if its pattern text
    // is still in the log.
    if (reason_taken || (row.reason == kManifestReason && missing_ids.empty())) continue;
    if (lowered.find(unicode_lower(row.pattern)) == std::string::npos) continue;
    CrashIssue issue{std::string(row.reason), std::string(row.detail), {}};
    if (row.reason == kManifestReason) {
      // Example: missing_ids {A, B} gives the prefix followed by "A, B", and the same folders are
      // listed as the issue's mods.
      issue.detail = std::string(kManifestDetailPrefix) + joined(missing_ids, ", ");
      issue.mods = missing_ids;
    }
    report.issues.push_back(std::move(issue));
  }

  report.involved_mods = errors.involved();
  std::unordered_set<std::string> listed;
  for (const InvolvedMod& m : report.involved_mods) listed.insert(m.name);
  for (const std::string& folder : missing_ids)
    if (listed.insert(folder).second) report.involved_mods.push_back({folder, 1, std::string(kManifestSample)});
  // stable_sort orders mods by error count, highest first, and keeps first-appearance order among
  // mods with equal counts.
  std::stable_sort(report.involved_mods.begin(), report.involved_mods.end(),
                   [](const InvolvedMod& a, const InvolvedMod& b) { return a.error_count > b.error_count; });

  // Loaded mods are reported by name, in log order.
  for (LoadedModLine& m : loaded) report.loaded_mods.push_back(std::move(m.name));
  return report;
}

}  // namespace aslt
