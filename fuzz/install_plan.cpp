// The archive installer's planners: entry names to paths in the mods folder. No planned path may leave the mods
// folder, whatever the names, the manifests' ids or the archive's name.
//
// Input: the archive's file name on the first line, then one entry a line: a kind letter and the stored name
// ("d" folder, "f" file, "l" link or device, "M" a file that is a manifest naming a mod, "J" a file whose JSON has
// an id and a name but is no mod manifest); a manifest's id (any text) may follow its name after a tab ("-" for an
// id that is not a text). Only the entries the ZIP reader would read become manifests.
#include "fuzz_check.h"
#include "mods/install_plan.h"
#include "util/files.h"
#include "util/safe_write.h"

using namespace aslt;

namespace {

void check_mods_path(const ModsPath& path) {
  FUZZ_CHECK(!path.empty());
  for (const std::string& part : path) FUZZ_CHECK(is_safe_component(part));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string_view> lines;
  std::string_view rest = fuzz_text(data, size);
  while (!rest.empty()) {
    size_t nl = rest.find('\n');
    lines.push_back(rest.substr(0, nl));
    if (nl == std::string_view::npos) break;
    rest.remove_prefix(nl + 1);
  }
  if (lines.empty()) return 0;
  const std::string stem = archive_stem(fs::path(std::string(lines[0])));
  FUZZ_CHECK(is_safe_component(stem));

  std::vector<ZipEntryInfo> entries;
  std::vector<ZipManifest> manifests;
  bool root_manifest_found = false;  // as the ZIP reader tracks it: only entries it would read become manifests
  for (size_t i = 1; i < lines.size(); ++i) {
    std::string_view line = lines[i];
    if (line.empty()) continue;
    char kind = line[0];
    line.remove_prefix(1);
    std::optional<std::string> id;
    if (kind == 'M' || kind == 'J') {
      size_t tab = line.find('\t');
      if (tab != std::string_view::npos) {
        if (line.substr(tab + 1) != "-") id = std::string(line.substr(tab + 1));
        line = line.substr(0, tab);
      }
    }
    ZipEntryInfo e;
    e.name = std::string(line);
    for (char& c : e.name)
      if (c == '\\') c = '/';
    e.kind.is_dir = kind == 'd';
    e.kind.is_file = kind == 'f' || kind == 'M' || kind == 'J';
    e.parts = safe_entry_parts(e.name);
    entries.push_back(e);
    if ((kind == 'M' || kind == 'J') && zip_entry_may_be_manifest(e, root_manifest_found)) {
      manifests.push_back({entries.size() - 1, id, kind == 'M'});
      if (is_zip_root_manifest_name(e)) root_manifest_found = true;
    }
  }

  ZipInstallPlan plan = plan_zip_install(entries, manifests, stem);
  FUZZ_CHECK(plan.entries.size() == entries.size());
  for (const ModsPath& folder : plan.folders) check_mods_path(folder);
  for (size_t i = 0; i < entries.size(); ++i) {
    const ZipEntryInfo& e = entries[i];
    if (!e.parts || (!e.kind.is_dir && !e.kind.is_file)) FUZZ_CHECK(plan.entries[i].targets.empty());
    for (const ModsPath& target : plan.entries[i].targets) check_mods_path(target);
  }
  for (const std::string& folder : plan.mod_folders) FUZZ_CHECK(is_safe_component(folder));

  // The same names as an extraction folder: the folders that hold a manifest, and the top level.
  std::vector<std::string> manifest_dirs;
  bool root_manifest = false;
  for (const ZipManifest& m : manifests) {
    const ZipEntryInfo& e = entries[m.entry];
    if (!e.parts || e.parts->empty() || !m.names_mod) continue;
    if (e.parts->size() == 1) root_manifest = true;
    else manifest_dirs.push_back(join_parts(std::vector<std::string>(e.parts->begin(), e.parts->end() - 1)));
  }
  std::vector<TopEntry> top;
  for (const ZipEntryInfo& e : entries)
    if (e.parts && !e.parts->empty()) top.push_back({e.parts->front(), e.parts->size() > 1 || e.kind.is_dir});
  for (const TempInstallStep& step : plan_temp_install(manifest_dirs, root_manifest, top, stem)) {
    FUZZ_CHECK(is_safe_component(step.target));
    if (!step.source.empty()) FUZZ_CHECK(safe_entry_parts(step.source).has_value());
  }
  return 0;
}
