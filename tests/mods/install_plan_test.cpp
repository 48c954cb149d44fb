// The installers' plans from entry names and manifests alone, without archives.
#include "mods/install_plan.h"

#include <gtest/gtest.h>

#include "util/safe_write.h"

namespace aslt {
namespace {

// The three kinds the tests give their entries, built from EntryKind's two flags in declaration
// order: a folder sets only the first, a file only the second, and a link sets neither, which the
// plans below expect to be skipped.
constexpr EntryKind kFile{false, true};
constexpr EntryKind kDir{true, false};
constexpr EntryKind kLink{false, false};

// Builds an entry the way the installer sees one, with its parts taken from safe_entry_parts, so
// that a hostile name such as "Mod/../evil.txt" reaches the planner exactly as it would from a
// real archive; a file unless a kind is given.
ZipEntryInfo entry(const std::string& name, EntryKind kind = kFile) { return {name, kind, safe_entry_parts(name)}; }

// The plan as text: the folders made first, then "entry -> target, copy..." for every entry that is not skipped.
std::vector<std::string> shown(const std::vector<ZipEntryInfo>& entries, const ZipInstallPlan& plan) {
  std::vector<std::string> out;
  // Folders are shown as the plan lists them, repeats included: two manifests whose folders are
  // both named X give "mkdir X" twice.
  for (const ModsPath& f : plan.folders) out.push_back("mkdir " + join_parts(f));
  // The index pairs each planned entry with the input entry of the same position, so the plan must
  // hold one entry per input entry, in the input's order.
  for (size_t i = 0; i < plan.entries.size(); ++i) {
    // An entry without targets is left out of the text: a wrapper's readme, a link, a hostile
    // name, or the copy of a file that a later manifest's folder writes.
    if (plan.entries[i].targets.empty()) continue;
    std::string line = entries[i].name + " ->";
    // An entry can have several targets: in a nested mod "M/data/x.bin" is written to both
    // "M/data/x.bin" and "data/x.bin", which reads its data once.
    for (const ModsPath& t : plan.entries[i].targets) line += " " + join_parts(t);
    out.push_back(line);
  }
  return out;
}

// One planning case: a trace name, the archive's entries, the manifests found among them, each as
// the index of its entry and its text id or none, and the expected plan as shown() renders it.
struct ZipCase {
  std::string name;
  std::vector<ZipEntryInfo> entries;
  std::vector<ZipManifest> manifests;
  std::vector<std::string> plan;
};

TEST(PlanZipInstall, PlacesEveryEntry) {
  // In the upper-case case, manifest 0 is "Info.JSON" with id "first": it only names the folder,
  // while the layout follows "mod.json", so both files land in "first".
  const ZipCase cases[] = {
      {"a manifest's folder becomes the mod folder, wrapper files stay out",
       {entry("W/", kDir), entry("W/Mod/manifest.json"), entry("W/Mod/a.dll"), entry("W/readme.txt")},
       {{1, "m"}},
       {"mkdir Mod", "W/Mod/manifest.json -> Mod/manifest.json", "W/Mod/a.dll -> Mod/a.dll"}},
      {"same-named folders merge; a file both write comes from the later manifest's folder, written once",
       {entry("B/X/manifest.json"), entry("A/X/manifest.json"), entry("A/X/f.txt"), entry("B/X/f.txt")},
       {{0, "x"}, {1, "x"}},
       {"mkdir X", "mkdir X", "A/X/manifest.json -> X/manifest.json", "A/X/f.txt -> X/f.txt"}},
      {"a nested mod is written into both mod folders, the data read once",
       {entry("M/manifest.json"), entry("M/data/manifest.json"), entry("M/data/x.bin")},
       {{0, "m"}, {1, "d"}},
       {"mkdir M", "mkdir data", "M/manifest.json -> M/manifest.json",
        "M/data/manifest.json -> M/data/manifest.json data/manifest.json",
        "M/data/x.bin -> M/data/x.bin data/x.bin"}},
      {"folder entries are made in every pair; links and hostile names are skipped",
       {entry("Mod/manifest.json"), entry("Mod/sub/", kDir), entry("Mod/link", kLink), entry("Mod/../evil.txt")},
       {{0, "m"}},
       {"mkdir Mod", "Mod/manifest.json -> Mod/manifest.json", "Mod/sub/ -> Mod/sub"}},
      {"a root manifest with a text id names the folder, made safe",
       {entry("manifest.json"), entry("sub/a.txt")},
       {{0, "My Mod!"}},
       {"mkdir My_Mod", "manifest.json -> My_Mod/manifest.json", "sub/a.txt -> My_Mod/sub/a.txt"}},
      {"a root manifest without a text id names the folder by its file name",
       {entry("x.json.json")},
       {{0, std::nullopt}},
       {"mkdir x", "x.json.json -> x/x.json.json"}},
      {"a root manifest whose id is no safe name falls back to the stem",
       {entry("manifest.json")},
       {{0, ".."}},
       {"mkdir pack", "manifest.json -> pack/manifest.json"}},
      {"an upper-case root name only names the folder; the lower-case manifest decides the layout",
       {entry("Info.JSON"), entry("mod.json")},
       {{0, "first"}, {1, "second"}},
       {"mkdir first", "Info.JSON -> first/Info.JSON", "mod.json -> first/mod.json"}},
      {"no manifest and one top folder: installed as it is",
       {entry("Foo/", kDir), entry("Foo/a.txt")},
       {},
       {"Foo/ -> Foo", "Foo/a.txt -> Foo/a.txt"}},
      {"no manifest and a loose file: everything under the stem",
       {entry("readme.txt"), entry("Foo/a.txt")},
       {},
       {"mkdir pack", "readme.txt -> pack/readme.txt", "Foo/a.txt -> pack/Foo/a.txt"}},
      {"no manifest and two top folders: under the stem",
       {entry("A/a.txt"), entry("B/b.txt")},
       {},
       {"mkdir pack", "A/a.txt -> pack/A/a.txt", "B/b.txt -> pack/B/b.txt"}},
  };
  for (const ZipCase& c : cases) {
    SCOPED_TRACE(c.name);
    // "pack" is the archive's stem, which names the folder whenever neither a manifest's folder
    // nor a safe text id can, as in the loose-file and two-top-folder cases.
    EXPECT_EQ(shown(c.entries, plan_zip_install(c.entries, c.manifests, "pack")), c.plan);
  }
}

TEST(PlanZipInstall, WhichEntriesAreRead) {
  // root_found is the second argument of zip_entry_may_be_manifest; read and required are the
  // expected results of that call and of zip_manifest_read_is_required, which looks at the entry
  // alone.
  struct Case {
    ZipEntryInfo e;
    bool root_found;
    bool read, required;
  } cases[] = {
      {entry("Mod/manifest.json"), true, true, true},
      {entry("manifest.json"), true, true, true},
      {entry("Info.JSON"), false, true, false},
      {entry("Info.JSON"), true, false, false},
      {entry("x.nexus.json"), false, true, true},    // read as a candidate, never as the root folder's name
      {entry("X.NEXUS.JSON"), false, false, false},
      {entry("Mod/Info.JSON"), false, false, false},
      {entry("Mod/", kDir), false, false, false},
      {entry("../x.json"), false, false, true},       // hostile: never read
  };
  for (const Case& c : cases) {
    // "Info.JSON" at the root is read only while no root manifest has been found; upper-case names
    // below the root and folder entries are never read.
    EXPECT_EQ(zip_entry_may_be_manifest(c.e, c.root_found), c.read) << c.e.name << " " << c.root_found;
    EXPECT_EQ(zip_manifest_read_is_required(c.e), c.required) << c.e.name;
  }
}

TEST(PlanTempInstall, StepsOverTheExtractionFolder) {
  using A = TempInstallStep::Action;
  // dirs are mod folders relative to the extraction folder, top the extraction folder's top
  // entries with whether each is a folder, and steps the expected moves and copies in order.
  struct Case {
    std::string name;
    std::vector<std::string> dirs;
    bool root_manifest;
    std::vector<TopEntry> top;
    std::vector<TempInstallStep> steps;
  } cases[] = {
      {"separate mod folders are moved", {"Top/A", "Top/B"}, false, {}, {{A::Move, "Top/A", "A"}, {A::Move, "Top/B", "B"}}},
      {"a folder that overlaps a later one is copied",
       {"M", "M/data", "M/datax"},
       false,
       {},
       {{A::Copy, "M", "M"}, {A::Move, "M/data", "data"}, {A::Move, "M/datax", "datax"}}},
      {"a root manifest keeps the tree: mod folders are copied, then the root goes under the stem",
       {"Sub"},
       true,
       {},
       {{A::Copy, "Sub", "Sub"}, {A::Move, "", "pack"}}},
      {"a root manifest alone", {}, true, {}, {{A::Move, "", "pack"}}},
      {"no manifest and one top folder", {}, false, {{"Foo", true}}, {{A::Move, "Foo", "Foo"}}},
      {"no manifest and one top file", {}, false, {{"a.txt", false}}, {{A::Move, "", "pack"}}},
      {"no manifest and two top entries", {}, false, {{"A", true}, {"B", true}}, {{A::Move, "", "pack"}}},
      {"a folder name that is no safe name takes the stem", {}, false, {{"C:", true}}, {{A::Move, "C:", "pack"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // "M/datax" is moved, not copied, although its text starts with "M/data": overlap is judged by
    // whole path components, while "M" does contain "M/data" and is copied. An empty source stands
    // for the extraction folder itself.
    EXPECT_EQ(plan_temp_install(c.dirs, c.root_manifest, c.top, "pack"), c.steps);
  }
}

// A stem is the file name without its last extension, or "unknown_mod" when that leaves nothing
// usable; ".partN" is dropped only for the first volume of a ".rar", whatever its case or zero
// padding.
TEST(ArchiveStem, SafeNameOrUnknown) {
  const std::pair<const char*, const char*> cases[] = {
      {"/a/My Mod.zip", "My Mod"}, {"/a/noext", "noext"}, {"/a/...zip", "unknown_mod"}, {"/a/.zip", "unknown_mod"},
      // The first volume of a RAR set names the set; other names keep their ".partN".
      {"/a/set.part1.rar", "set"}, {"/a/set.PART001.RAR", "set"}, {"/a/set.part2.rar", "set.part2"},
      {"/a/set.part1.zip", "set.part1"}, {"/a/My Mod.part01.rar", "My Mod"},
  };
  for (const auto& [path, stem] : cases) EXPECT_EQ(archive_stem(path), stem) << path;
}

}  // namespace
}  // namespace aslt
