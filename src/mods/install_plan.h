#pragma once
// Where an archive's content goes in the mods folder, decided from the entry names and the manifests found, without
// touching a file: the ZIP plan (entries written straight from the archive) and the plan of the 7z and RAR
// branches (steps over a temporary extraction folder). The writers carry the plans out.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace aslt {

namespace fs = std::filesystem;

// What one archive entry is, as far as installing goes.
struct EntryKind {
  bool is_dir = false;
  bool is_file = false;  // a regular file; links, hard links and devices are neither
  bool is_link = false;  // a symbolic or hard link
};

// One entry of a ZIP archive, in stored order.
struct ZipEntryInfo {
  std::string name;                               // as stored, "\" turned into "/"
  EntryKind kind;
  std::optional<std::vector<std::string>> parts;  // the name's safe components; none for a hostile name
};

// An entry whose content is JSON that names both `id` and `name` (of any type).
struct ZipManifest {
  size_t entry = 0;                    // its index in the entry list
  std::optional<std::string> text_id;  // the id, when it is a text
  bool names_mod = false;  // also a manifest in the narrower sense of the wrapper pass (text `id` and `name`, not
                           // a ".nexus.json" sidecar)
};

// A ".json" name in any letter case directly in the root, not a ".nexus.json" sidecar: the first such manifest
// names the folder of a root-manifest archive.
bool is_zip_root_manifest_name(const ZipEntryInfo& entry);
// Whether a regular file entry has to be read to find the manifests: a name ending in ".json", or a root manifest
// name while no root manifest has been found yet.
bool zip_entry_may_be_manifest(const ZipEntryInfo& entry, bool root_manifest_found);
// Whether a failure to read that entry fails the installation (a name ending in ".json"); a root name in another
// letter case is only a guess at the mod's folder name.
bool zip_manifest_read_is_required(const ZipEntryInfo& entry);

// A path below the mods folder, one component each.
using ModsPath = std::vector<std::string>;

struct ZipEntryPlan {
  // Folder entry: the folders it makes. File entry: the first path takes the entry's data, each further path is a
  // copy of that file. Empty: the entry is skipped.
  std::vector<ModsPath> targets;
};

struct ZipInstallPlan {
  std::vector<ModsPath> folders;       // made before any entry (a failure shows when their files are written)
  std::vector<ZipEntryPlan> entries;   // one per archive entry, in stored order
  std::vector<std::string> mod_folders;  // folders that one manifest's folder fills, that manifest included

  // Whether any entry is written at all.
  bool writes_anything() const;
};

// Each manifest in a folder makes a pair: everything below that folder goes to <mods>/<its last component>; where
// several pairs write the same file, the pair of the later manifest wins. Without such a folder: a manifest in the
// root puts the whole archive into one folder named by the first root manifest's text id (made safe), else that
// manifest's name without ".json"; no manifest at all puts it into <mods>/<stem> unless it holds nothing but one
// top folder. Hostile names, links and devices are skipped.
ZipInstallPlan plan_zip_install(const std::vector<ZipEntryInfo>& entries, const std::vector<ZipManifest>& manifests,
                                const std::string& archive_stem);

// One step of installing from an extraction folder.
struct TempInstallStep {
  enum class Action {
    Copy,  // merge the folder into <mods>/<target>, leaving it in place
    Move,  // merge it by renaming what can be renamed (the whole folder when the target is free)
  };
  Action action = Action::Copy;
  std::string source;  // below the extraction folder, "/"-separated; empty for the extraction folder itself
  std::string target;  // a folder name in the mods folder

  bool operator==(const TempInstallStep&) const = default;
};

// An entry of the extraction folder's top level.
struct TopEntry {
  std::string name;
  bool is_dir = false;
};

// manifest_dirs: the folders below the extraction folder that directly hold a manifest, in walk order;
// root_manifest: a manifest lies in the extraction folder itself; top: its entries, which decide only when there
// is no manifest anywhere. A mod folder is moved unless it overlaps a later one or a root manifest keeps the
// whole tree in use; then it is copied. The whole tree, when it goes under the stem, is the last step: it is moved.
std::vector<TempInstallStep> plan_temp_install(const std::vector<std::string>& manifest_dirs, bool root_manifest,
                                               const std::vector<TopEntry>& top, const std::string& archive_stem);

// True when the extension (without the dot) is "json" in any ASCII case.
bool is_json_extension(std::string_view extension);

// The archive's file name without its last extension (and without ".part1" for the first volume of a RAR set), as a
// safe folder name ("unknown_mod" when it is none).
std::string archive_stem(const fs::path& archive);

}  // namespace aslt
