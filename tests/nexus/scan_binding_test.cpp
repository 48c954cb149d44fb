// The scan shows each mod's binding from its sidecar and moves legacy sidecars to their current names.
#include <gtest/gtest.h>
#include <unistd.h>

#include "fakes/steam_fixture.h"
#include "mods/scan.h"
#include "nexus/binding.h"
#include "nexus/scan_step.h"

namespace aslt {
namespace {

using fakes::manifest_text;
using fakes::write_text;

// Linear search by display name, giving nullptr when none matches. The pointer points into mods
// and is valid only while that vector is unchanged.
const ModInfo* by_name(const std::vector<ModInfo>& mods, const std::string& name) {
  for (const ModInfo& m : mods)
    if (m.name == name) return &m;
  return nullptr;
}

// Sidecar places covered here: a folder mod keeps ".asltmm.nexus" inside its folder, and a
// single-file mod keeps "<stem>.nexus.meta" beside its file. Tweaks has a cached latestVersion of
// 1.1 against manifest 1.0, giving updateAvailable true. Solo's latestFileId 9 equals its fileId
// 9, giving false. Broken gives its modId as a string and gets no binding.
TEST(ScanBinding, BoundModsShowTheirBinding) {
  fakes::SteamFixture fx;
  // A folder mod whose cache names a newer version, a single-file mod whose installed file is the latest, an
  // unbound mod and one whose sidecar is damaged.
  fx.folder_mod(fx.mods, "Tweaks", "tweaks", "Tweaks");
  write_text(fx.mods / "Tweaks" / "manifest.json", manifest_text("tweaks", "Tweaks", json{{"version", "1.0"}}));
  write_text(fx.mods / "Tweaks" / ".asltmm.nexus",
             R"({"domain":"ashenlattice","modId":47,"boundAt":"1700000000","cache":{"fetchedAt":"1","latestVersion":"1.1"}})");
  fx.file_mod(fx.mods_disabled, "Solo", "solo", "Solo", {".dll"});
  write_text(fx.mods_disabled / "Solo.nexus.meta",
             R"({"domain":"ashenlattice","modId":48,"cache":{"fetchedAt":"1","latestFileId":9},"fileId":9})");
  fx.folder_mod(fx.mods, "Plain", "plain", "Plain");
  fx.folder_mod(fx.mods, "Broken", "broken", "Broken");
  write_text(fx.mods / "Broken" / ".asltmm.nexus", R"({"domain":"ashenlattice","modId":"49"})");

  // attach_nexus_binding runs as a scan step, so each ModInfo gets its nexus field during the scan
  // itself.
  std::vector<ModInfo> mods = scan_mods(fx.game_path(), {attach_nexus_binding});
  const ModInfo* tweaks = by_name(mods, "Tweaks");
  ASSERT_NE(tweaks, nullptr);
  ASSERT_TRUE(tweaks->nexus);
  // The sidecar's keys come back in their stored order, with the cache kept as is. updateAvailable
  // and pageUrl are appended after them; the page URL is built from the domain and modId.
  EXPECT_EQ(tweaks->nexus->dump(),
            R"({"domain":"ashenlattice","modId":47,"boundAt":"1700000000","cache":{"fetchedAt":"1","latestVersion":"1.1"},)"
            R"("updateAvailable":true,"pageUrl":"https://www.nexusmods.com/ashenlattice/mods/47"})");
  const ModInfo* solo = by_name(mods, "Solo");
  ASSERT_TRUE(solo && solo->nexus);
  EXPECT_EQ((*solo->nexus)["updateAvailable"], false);
  // A sidecar without boundAt still binds, and shows boundAt as an empty string.
  EXPECT_EQ((*solo->nexus)["boundAt"], "");
  EXPECT_FALSE(by_name(mods, "Plain")->nexus);
  EXPECT_FALSE(by_name(mods, "Broken")->nexus);
  // The page receives it under "nexus".
  ojson record = mod_info_json(*tweaks);
  EXPECT_TRUE(record.contains("nexus"));
}

// Legacy names are "nexus.json" inside a folder and "<stem>.nexus.json" beside a single file. The
// scan itself rewrites them under the current names before reading.
TEST(ScanBinding, LegacySidecarsAreMigratedOnTheWay) {
  fakes::SteamFixture fx;
  const std::string legacy = R"({"domain":"ashenlattice","modId":50,"boundAt":"5","unknown":true})";
  fx.folder_mod(fx.mods, "Old", "old", "Old");
  write_text(fx.mods / "Old" / "nexus.json", legacy);
  fx.file_mod(fx.mods, "Loose", "loose", "Loose");
  write_text(fx.mods / "Loose.nexus.json", legacy);

  std::vector<ModInfo> mods = scan_mods(fx.game_path(), {attach_nexus_binding});
  ASSERT_EQ(mods.size(), 2u);
  for (const ModInfo& m : mods) {
    ASSERT_TRUE(m.nexus) << *m.name;
    EXPECT_EQ((*m.nexus)["modId"], 50);
  }
  EXPECT_FALSE(fs::exists(fx.mods / "Old" / "nexus.json"));
  EXPECT_FALSE(fs::exists(fx.mods / "Loose.nexus.json"));
  // The migrated file holds only the known fields, in the order domain, modId, boundAt, with
  // two-space indentation and no trailing newline. The "unknown" field is dropped.
  EXPECT_EQ(fakes::read_text(fx.mods / "Old" / ".asltmm.nexus"),
            "{\n  \"domain\": \"ashenlattice\",\n  \"modId\": 50,\n  \"boundAt\": \"5\"\n}");
  EXPECT_TRUE(fs::exists(fx.mods / "Loose.nexus.meta"));
  // The legacy file was the only ".json" besides the manifest: the next scan still finds the same mods.
  EXPECT_EQ(scan_mods(fx.game_path(), {attach_nexus_binding}).size(), 2u);
}

// Names that are not valid UTF-8 must still reach their sidecars through the raw path bytes, even
// though the text shown to the page is lossy.
TEST(ScanBinding, NamesThatAreNotUtf8KeepTheirBinding) {
  fakes::SteamFixture fx;
  const std::string sidecar = R"({"domain":"ashenlattice","modId":51,"boundAt":"5"})";
  const std::string folder = "Caf\xE9";  // Latin-1, not UTF-8
  fx.folder_mod(fx.mods, folder, "cafe", "Cafe");
  write_text(fx.mods / folder / ".asltmm.nexus", sidecar);
  fx.file_mod(fx.mods, "Solo\xE9", "solo", "Solo");
  write_text(fx.mods / "Solo\xE9.nexus.meta", sidecar);
  // A legacy sidecar is moved to the current name inside the folder itself.
  fx.folder_mod(fx.mods_disabled, "Old\xE9", "old", "Old");
  write_text(fx.mods_disabled / "Old\xE9" / "nexus.json", sidecar);

  std::vector<ModInfo> mods = scan_mods(fx.game_path(), {attach_nexus_binding});
  ASSERT_EQ(mods.size(), 3u);
  for (const ModInfo& m : mods) {
    // U+FFFD marks where the invalid byte was replaced in the folder name shown to the page.
    EXPECT_NE(m.folder_name.find("\uFFFD"), std::string::npos) << m.folder_name;  // the page sees lossy text
    ASSERT_TRUE(m.nexus) << *m.name;
    EXPECT_EQ((*m.nexus)["modId"], 51);
  }
  // The migration works on the raw name as well: the new file appears and the legacy one is gone
  // inside the non-UTF-8 folder.
  EXPECT_TRUE(fs::exists(fx.mods_disabled / "Old\xE9" / ".asltmm.nexus"));
  EXPECT_FALSE(fs::exists(fx.mods_disabled / "Old\xE9" / "nexus.json"));
}

TEST(ScanBinding, OversizedSidecarReadsAsUnbound) {
  fakes::SteamFixture fx;
  fx.folder_mod(fx.mods, "Big", "big", "Big");
  write_text(fx.mods / "Big" / ".asltmm.nexus", R"({"domain":"ashenlattice","modId":52})");
  // off_t{64} << 30 is 68719476736 bytes (64 GiB). ::truncate pads the file with zero bytes after
  // the JSON, and returns 0 on success.
  ASSERT_EQ(::truncate((fx.mods / "Big" / ".asltmm.nexus").c_str(), off_t{64} << 30), 0);
  std::vector<ModInfo> mods = scan_mods(fx.game_path(), {attach_nexus_binding});
  ASSERT_EQ(mods.size(), 1u);
  // A sidecar that large yields no binding rather than a read of the whole file.
  EXPECT_FALSE(mods[0].nexus);
}

// Four ways a sidecar cannot be read, each leaving the mod unbound and its path in
// unreadable_sidecar. Damaged holds bad JSON; Huge is 2 MiB after padding; Loose lacks a domain;
// and OldOnly has a legacy file that is not an object. Rescued has a damaged current file but a
// readable legacy one, so it is migrated instead of marked.
TEST(ScanBinding, ASidecarThatCannotBeReadIsNamedAndLeftAsItIs) {
  fakes::SteamFixture fx;
  const std::string readable = R"({"domain":"ashenlattice","modId":53})";
  fx.folder_mod(fx.mods, "Damaged", "damaged", "Damaged");
  write_text(fx.mods / "Damaged" / ".asltmm.nexus", "{damaged");
  fx.folder_mod(fx.mods, "Huge", "huge", "Huge");
  write_text(fx.mods / "Huge" / ".asltmm.nexus", readable);
  // off_t{2} << 20 is 2097152 bytes, so a sidecar of 2 MiB already counts as too large to read.
  ASSERT_EQ(::truncate((fx.mods / "Huge" / ".asltmm.nexus").c_str(), off_t{2} << 20), 0);
  fx.file_mod(fx.mods, "Loose", "loose", "Loose");
  write_text(fx.mods / "Loose.nexus.meta", R"({"modId":53})");
  fx.folder_mod(fx.mods, "OldOnly", "oldonly", "OldOnly");
  write_text(fx.mods / "OldOnly" / "nexus.json", "[]");
  // Not marked: a damaged sidecar that its legacy file replaces, and a mod without any.
  fx.folder_mod(fx.mods, "Rescued", "rescued", "Rescued");
  write_text(fx.mods / "Rescued" / ".asltmm.nexus", "{damaged");
  write_text(fx.mods / "Rescued" / "nexus.json", readable);
  fx.folder_mod(fx.mods, "Plain", "plain", "Plain");

  std::vector<ModInfo> mods = scan_mods(fx.game_path(), {attach_nexus_binding});
  const std::pair<const char*, fs::path> marked[] = {
      {"Damaged", fx.mods / "Damaged" / ".asltmm.nexus"},
      {"Huge", fx.mods / "Huge" / ".asltmm.nexus"},
      {"Loose", fx.mods / "Loose.nexus.meta"},
      {"OldOnly", fx.mods / "OldOnly" / "nexus.json"},
  };
  // The path is reported in the same form both on the ModInfo and in the page record under
  // "unreadableSidecar".
  for (const auto& [name, file] : marked) {
    const ModInfo* m = by_name(mods, name);
    ASSERT_NE(m, nullptr) << name;
    EXPECT_FALSE(m->nexus) << name;
    EXPECT_EQ(m->unreadable_sidecar, file.string()) << name;
    EXPECT_EQ(mod_info_json(*m)["unreadableSidecar"], file.string()) << name;
  }
  // None of the unreadable files is changed, emptied or migrated by the scan.
  EXPECT_EQ(fakes::read_text(fx.mods / "Damaged" / ".asltmm.nexus"), "{damaged");
  EXPECT_EQ(fakes::read_text(fx.mods / "Loose.nexus.meta"), R"({"modId":53})");
  EXPECT_EQ(fs::file_size(fx.mods / "Huge" / ".asltmm.nexus"), uintmax_t{2} << 20);
  EXPECT_EQ(fakes::read_text(fx.mods / "OldOnly" / "nexus.json"), "[]");
  // Only a failed read marks a mod; having no sidecar, or being rescued by a legacy one, leaves
  // the field empty and absent from the record.
  for (const char* name : {"Rescued", "Plain"}) {
    const ModInfo* m = by_name(mods, name);
    ASSERT_NE(m, nullptr) << name;
    EXPECT_EQ(m->unreadable_sidecar, std::nullopt) << name;
    EXPECT_FALSE(mod_info_json(*m).contains("unreadableSidecar")) << name;
  }
  EXPECT_TRUE(by_name(mods, "Rescued")->nexus);
}

}  // namespace
}  // namespace aslt
