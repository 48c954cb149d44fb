#include "mods/install_plan.h"

#include <algorithm>
#include <map>
#include <set>
#include <utility>

#include "mods/folder_ops.h"
#include "mods/rar_volumes.h"
#include "util/files.h"
#include "util/safe_write.h"
#include "util/text.h"

namespace aslt {

namespace {

// A folder name from the archive, or the archive stem when it is not a safe name.
std::string folder_or_stem(const std::string& name, const std::string& stem) {
  return is_safe_component(name) ? name : stem;
}

struct Pair {
  std::vector<std::string> prefix;  // the manifest's folder inside the archive
  std::string folder;               // its last component: the mod folder's name
  bool names_mod = false;           // the manifest is one for the wrapper pass too
};

// The path of an entry below a pair's prefix, or nothing when the entry lies outside it (or is the prefix itself).
std::optional<std::vector<std::string>> relative_to(const Pair& p, const ZipEntryInfo& e) {
  if (!e.parts || e.parts->size() <= p.prefix.size()) return std::nullopt;
  if (!std::equal(p.prefix.begin(), p.prefix.end(), e.parts->begin())) return std::nullopt;
  return std::vector<std::string>(e.parts->begin() + static_cast<long>(p.prefix.size()), e.parts->end());
}

ModsPath joined(const std::string& folder, const std::vector<std::string>& rel) {
  ModsPath out{folder};
  out.insert(out.end(), rel.begin(), rel.end());
  return out;
}

// The outcome is that of writing the pairs one after another in list order, with the archive read once: where
// several pairs write the same file, the write that would have come last is the one made.
ZipInstallPlan plan_pairs(const std::vector<ZipEntryInfo>& entries, const std::vector<Pair>& pairs) {
  ZipInstallPlan plan;
  std::map<std::string, int> pairs_per_folder;
  for (const Pair& p : pairs) {
    plan.folders.push_back({p.folder});
    ++pairs_per_folder[p.folder];
  }
  for (const Pair& p : pairs)
    if (p.names_mod && pairs_per_folder[p.folder] == 1) plan.mod_folders.push_back(p.folder);
  auto key_of = [](const Pair& p, const std::vector<std::string>& rel) { return p.folder + "/" + join_parts(rel); };
  std::map<std::string, std::pair<size_t, size_t>> last_write;  // file -> (pair, entry) of its last write
  for (size_t i = 0; i < entries.size(); ++i) {
    if (!entries[i].kind.is_file) continue;
    for (size_t p = 0; p < pairs.size(); ++p)
      if (auto rel = relative_to(pairs[p], entries[i])) {
        auto& slot = last_write[key_of(pairs[p], *rel)];
        slot = std::max(slot, std::make_pair(p, i));
      }
  }
  plan.entries.resize(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    const ZipEntryInfo& e = entries[i];
    if (!e.kind.is_file && !e.kind.is_dir) continue;
    for (size_t p = 0; p < pairs.size(); ++p) {
      auto rel = relative_to(pairs[p], e);
      if (!rel) continue;
      if (e.kind.is_file && last_write[key_of(pairs[p], *rel)] != std::make_pair(p, i)) continue;
      plan.entries[i].targets.push_back(joined(pairs[p].folder, *rel));
    }
  }
  return plan;
}

}  // namespace

bool ZipInstallPlan::writes_anything() const {
  return std::any_of(entries.begin(), entries.end(), [](const ZipEntryPlan& e) { return !e.targets.empty(); });
}

bool is_zip_root_manifest_name(const ZipEntryInfo& e) {
  std::string lower = ascii_lower(e.name);
  return e.parts && e.parts->size() == 1 && e.name.find('/') == std::string::npos && lower.ends_with(".json") &&
         !lower.ends_with(".nexus.json");
}

bool zip_entry_may_be_manifest(const ZipEntryInfo& e, bool root_manifest_found) {
  if (!e.kind.is_file || !e.parts || e.parts->empty()) return false;
  return zip_manifest_read_is_required(e) || (!root_manifest_found && is_zip_root_manifest_name(e));
}

bool zip_manifest_read_is_required(const ZipEntryInfo& e) { return e.name.ends_with(".json"); }

ZipInstallPlan plan_zip_install(const std::vector<ZipEntryInfo>& entries, const std::vector<ZipManifest>& manifests,
                                const std::string& stem) {
  std::vector<Pair> pairs;
  bool root_flag = false;
  bool root_names_mod = false;
  std::optional<std::string> root_folder;  // from the first root manifest, in the stricter sense
  for (const ZipManifest& m : manifests) {
    const ZipEntryInfo& e = entries.at(m.entry);
    if (is_zip_root_manifest_name(e) && !root_folder) {
      if (m.text_id) {
        root_folder = sanitize_folder_name(*m.text_id);
      } else {
        std::string stripped = e.name;
        while (stripped.ends_with(".json")) stripped.resize(stripped.size() - 5);
        root_folder = stripped;
      }
    }
    if (!zip_manifest_read_is_required(e)) continue;
    if (e.parts->size() == 1) {
      root_flag = true;
      root_names_mod = root_names_mod || m.names_mod;
    } else {
      Pair p;
      p.prefix.assign(e.parts->begin(), e.parts->end() - 1);
      p.folder = p.prefix.back();
      p.names_mod = m.names_mod;
      pairs.push_back(std::move(p));
    }
  }
  if (!pairs.empty()) return plan_pairs(entries, pairs);

  ModsPath target;
  if (root_flag) {
    target.push_back(folder_or_stem(root_folder.value_or(stem), stem));
  } else {
    bool loose_file = false;
    std::set<std::string> tops;
    for (const auto& e : entries) {
      if (!e.parts || e.parts->empty()) continue;
      if (e.kind.is_file && e.parts->size() == 1) loose_file = true;
      if (e.kind.is_file || e.kind.is_dir) tops.insert(e.parts->front());
    }
    if (loose_file || tops.size() != 1) target.push_back(stem);
  }
  ZipInstallPlan plan;
  if (!target.empty()) plan.folders.push_back(target);
  if (root_names_mod) plan.mod_folders.push_back(target.front());
  plan.entries.resize(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    const ZipEntryInfo& e = entries[i];
    if (!e.parts || e.parts->empty() || (!e.kind.is_file && !e.kind.is_dir)) continue;
    ModsPath path = target;
    path.insert(path.end(), e.parts->begin(), e.parts->end());
    plan.entries[i].targets.push_back(std::move(path));
  }
  return plan;
}

std::vector<TempInstallStep> plan_temp_install(const std::vector<std::string>& manifest_dirs, bool root_manifest,
                                               const std::vector<TopEntry>& top, const std::string& stem) {
  using Action = TempInstallStep::Action;
  std::vector<TempInstallStep> steps;
  auto name_of = [&](const std::string& dir) { return folder_or_stem(fs::path(dir).filename().string(), stem); };
  if (!manifest_dirs.empty()) {
    // One folder lies within another exactly when its normalised path starts with the other's followed by "/".
    // Compared as text: a hundred mods make ten thousand pairs.
    std::vector<std::string> norm;
    norm.reserve(manifest_dirs.size());
    for (const auto& d : manifest_dirs) norm.push_back(fs::path(d).lexically_normal().string());
    auto inside = [](const std::string& outer, const std::string& inner) {
      return inner.size() >= outer.size() && inner.compare(0, outer.size(), outer) == 0 &&
             (inner.size() == outer.size() || inner[outer.size()] == '/');
    };
    for (size_t k = 0; k < manifest_dirs.size(); ++k) {
      bool later_overlaps = false;
      for (size_t m = k + 1; m < manifest_dirs.size() && !later_overlaps; ++m)
        later_overlaps = inside(norm[k], norm[m]) || inside(norm[m], norm[k]);
      // The extraction folder is deleted afterwards, so what nothing else reads any more is moved, not copied.
      Action action = root_manifest || later_overlaps ? Action::Copy : Action::Move;
      steps.push_back({action, manifest_dirs[k], name_of(manifest_dirs[k])});
    }
    if (root_manifest) steps.push_back({Action::Move, "", stem});
    return steps;
  }
  if (root_manifest) return {{Action::Move, "", stem}};
  if (top.size() == 1 && top.front().is_dir) return {{Action::Move, top.front().name, name_of(top.front().name)}};
  return {{Action::Move, "", stem}};
}

bool is_json_extension(std::string_view extension) { return ascii_lower(extension) == "json"; }

std::string archive_stem(const fs::path& archive) {
  std::string name = path_text(archive.filename());
  // The first volume of a set names the set: "Mod.part01.rar" installs as Mod.
  if (auto volume = parse_rar_volume_name(name); volume && volume->numbered && volume->number == 1)
    name = volume->base + ".rar";
  auto dot = name.rfind('.');
  if (dot != std::string::npos) name.resize(dot);
  return is_safe_component(name) ? name : "unknown_mod";
}

}  // namespace aslt
