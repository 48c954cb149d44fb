// Which copy a link works on and which copy an installation made: the pure rules as tables.
#include "nexus/installed_copy.h"

#include <gtest/gtest.h>

#include "fakes/temp_tree.h"

namespace aslt {
namespace {

using Time = std::filesystem::file_time_type;
// Two fixed modification times, kT1 earlier than kT2.
const Time kT1 = Time(std::chrono::seconds(100));
const Time kT2 = Time(std::chrono::seconds(200));

// compare_by_mtime(a, b) is true only when a is strictly older. An unknown time counts as older
// than any known one, and two unknowns, like two equal times, give false.
TEST(InstalledCopy, CompareByMtime) {
  const std::tuple<ModTime, ModTime, bool> cases[] = {
      {kT1, kT2, true},  {kT2, kT1, false},         {kT1, kT1, false},
      {{}, kT1, true},   {kT1, {}, false},          {{}, {}, false},
  };
  for (const auto& [a, b, older] : cases) EXPECT_EQ(compare_by_mtime(a, b), older);
}

// newest_index on an empty list gives nullopt, and an unknown time ranks as the oldest. Among
// equal times the later index wins: {kT2, kT1, kT2} gives 2 and two unknowns give 1.
TEST(InstalledCopy, NewestIndexCountsUnknownAsOldestAndTakesTheLaterOfEqualTimes) {
  const std::pair<std::vector<ModTime>, std::optional<size_t>> cases[] = {
      {{}, std::nullopt},
      {{std::nullopt}, 0},
      {{kT2, kT1}, 0},
      {{kT1, std::nullopt}, 0},
      {{kT2, kT1, kT2}, 2},
      {{std::nullopt, std::nullopt}, 1},
  };
  for (const auto& [times, newest] : cases) EXPECT_EQ(newest_index(times), newest);
}

// chosen_file_name(list, 47, file_id, url) uses the listed file's name when its id matches.
// Otherwise it takes the address's last piece with the query dropped and percent-escapes decoded.
// An empty or non-UTF-8 result falls back to "47-120.zip", mod id then file id. A string without a
// slash comes back as it is.
TEST(InstalledCopy, ChosenFileName) {
  NexusFileInfo main_file;
  main_file.file_id = 120;
  main_file.file_name = "Foo 1.1.7z";
  const std::vector<NexusFileInfo> files{main_file};
  const std::tuple<std::optional<std::vector<NexusFileInfo>>, uint64_t, std::string, std::string> cases[] = {
      {files, 120, "http://cdn/x/other.zip?md5=1", "Foo 1.1.7z"},      // the link's own main file
      {files, 130, "http://cdn/x/Patch%20A.zip?md5=1", "Patch A.zip"},  // another file: the address
      {std::nullopt, 120, "http://cdn/x/Foo.rar", "Foo.rar"},
      {std::nullopt, 120, "http://cdn/x/?q", "47-120.zip"},             // empty last piece
      {std::nullopt, 120, "http://cdn/x/%FF.zip", "47-120.zip"},        // not UTF-8 once decoded
      {std::nullopt, 120, "nothing", "nothing"},
  };
  for (const auto& [list, file_id, url, name] : cases) EXPECT_EQ(chosen_file_name(list, 47, file_id, url), name) << url;
}

// Builds a folder mod whose instance key is its path under /g/mods.
ModInfo record(const std::string& folder, const std::optional<ojson>& nexus, bool workshop = false) {
  ModInfo m;
  m.folder_name = folder;
  m.is_folder = true;
  m.path = "/g/mods/" + folder;
  m.instance_key = m.path;
  m.nexus = nexus;
  m.is_workshop = workshop;
  return m;
}

// The domain matches without regard to case, and the mod id must be equal. A workshop record, or
// one with no nexus data, is never bound.
TEST(InstalledCopy, IsBoundTo) {
  const ojson bound{{"domain", "AshenLattice"}, {"modId", 47}};
  EXPECT_TRUE(is_bound_to(record("A", bound), "ashenlattice", 47));
  EXPECT_FALSE(is_bound_to(record("A", bound), "ashenlattice", 48));
  EXPECT_FALSE(is_bound_to(record("A", bound), "other", 47));
  EXPECT_FALSE(is_bound_to(record("A", bound, true), "ashenlattice", 47));
  EXPECT_FALSE(is_bound_to(record("A", std::nullopt), "ashenlattice", 47));
}

// pick_installed_copy(mods, created, old) looks only at mods whose name is in the created set. It
// prefers the one named like the old folder, else the newest by folder time on disk. It gives
// nullopt when none of the created names is a mod.
TEST(InstalledCopy, PickInstalledCopyAmongWhatTheInstallerMade) {
  testing::TempRoot root;
  // Real folders with set modification times, since the choice of newest reads the time from disk.
  // Newer and Old share kT2.
  auto at = [&](const std::string& folder, Time t) {
    ModInfo m = record(folder, std::nullopt);
    m.path = (root / folder).string();
    std::filesystem::create_directories(m.path);
    std::filesystem::last_write_time(m.path, t);
    return m;
  };
  ModInfo file_mod = record("Solo", std::nullopt);
  file_mod.is_folder = false;
  file_mod.path = root.path().string();
  // A single-file mod is matched through the file name of its instance key, Solo.json, not through
  // folder_name.
  file_mod.instance_key = (root / "Solo.json").string();
  const std::vector<ModInfo> mods{at("Foo", kT1), at("Newer", kT2), at("Old", kT2), file_mod};
  const std::tuple<std::set<std::string>, std::optional<std::string>, std::optional<std::string>> cases[] = {
      {{"Foo", "Newer"}, "Foo", "Foo"},       // named like the old folder
      {{"Foo", "Newer"}, "Gone", "Newer"},    // else the newest made
      {{"Foo", "Newer"}, std::nullopt, "Newer"},
      {{"Solo.json", "Solo.pck"}, "Solo", "Solo"},  // a single-file mod by its manifest's file
      {{"Old2"}, "Old", std::nullopt},        // nothing the installer made is a mod
  };
  for (const auto& [created, old, picked] : cases) {
    std::optional<ModInfo> copy = pick_installed_copy(mods, created, old);
    // Only the picked mod's folder name is compared.
    EXPECT_EQ(copy ? std::optional<std::string>(copy->folder_name) : std::nullopt, picked);
  }
}

}  // namespace
}  // namespace aslt
