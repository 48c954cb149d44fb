// Moving legacy binding sidecars to their current names in every mods folder.
#include "nexus/sidecar_migration.h"

#include <gtest/gtest.h>

#include "fakes/call_command.h"
#include "fakes/steam_fixture.h"
#include "fakes/temp_tree.h"
#include "nexus/binding.h"

namespace aslt {
namespace {

using fakes::read_text;
using fakes::write_text;

// The two bindings differ in modId and boundAt, so a test can tell whose content ended up in the
// current file.
const std::string kLegacy = R"({"domain":"ashenlattice","modId":50,"boundAt":"5"})";
const std::string kCurrent = R"({"domain":"ashenlattice","modId":60,"boundAt":"6"})";

class MigrationTest : public ::testing::Test {
 protected:
  // The command reads the game path from the state reached through the context, so the state must
  // be set before migrate() runs.
  void SetUp() override {
    state_.game_path = fx_.game_path();
    ctx_.state = &state_;
  }
  Reply migrate() { return fakes::call_command("mods_migrate_legacy_nexus_sidecars", json::object(), ctx_); }

  fakes::SteamFixture fx_;
  AppState state_;
  CommandContext ctx_;
};

// Tally: Moved, Corrupt, Foo and Old are migrated (4). Both already has a valid current file, so
// its legacy file is only removed (1). Broken's legacy file cannot be parsed (1 failed, with one
// error).
TEST_F(MigrationTest, EveryFolderIsWalkedAndEachSidecarCountedOnce) {
  // mods: moved; both present; not a binding; a corrupt current file beside a valid legacy one.
  fx_.folder_mod(fx_.mods, "Moved", "moved", "Moved", {{"nexus.json", kLegacy}});
  fx_.folder_mod(fx_.mods, "Both", "both", "Both", {{"nexus.json", kLegacy}, {".asltmm.nexus", kCurrent}});
  fx_.folder_mod(fx_.mods, "Broken", "broken", "Broken", {{"nexus.json", R"({"modId":"x"})"}});
  fx_.folder_mod(fx_.mods, "Corrupt", "corrupt", "Corrupt", {{"nexus.json", kLegacy}, {".asltmm.nexus", "{"}});
  // mods_disabled: a single-file mod's sidecar in upper case keeps its stem's case.
  fx_.file_mod(fx_.mods_disabled, "Foo", "foo", "Foo");
  write_text(fx_.mods_disabled / "Foo.NEXUS.JSON", kLegacy);
  // mods/_disabled is walked too.
  fx_.folder_mod(fx_.legacy_disabled, "Old", "old", "Old", {{"nexus.json", kLegacy}});

  Reply r = migrate();
  ASSERT_TRUE(r.resolved);
  const std::string broken = (fx_.mods / "Broken" / "nexus.json").string();
  // An error line is the file path, then the parse message, which names the path again.
  EXPECT_EQ(r.value.dump(), R"({"migrated":4,"removedLegacy":1,"failed":1,"errors":[")" + broken +
                                ": 无法解析 sidecar: " + broken + R"("]})");

  // The expected content is the legacy binding parsed and written back in pretty form, which is
  // what each migration writes.
  std::string pretty = dump_pretty(binding_file_json(*parse_binding_file(kLegacy)));
  EXPECT_EQ(read_text(fx_.mods / "Moved" / ".asltmm.nexus"), pretty);
  EXPECT_FALSE(fs::exists(fx_.mods / "Moved" / "nexus.json"));
  EXPECT_EQ(read_text(fx_.mods / "Both" / ".asltmm.nexus"), kCurrent) << "a valid current sidecar is untouched";
  EXPECT_FALSE(fs::exists(fx_.mods / "Both" / "nexus.json"));
  EXPECT_EQ(read_text(fx_.mods / "Broken" / "nexus.json"), R"({"modId":"x"})") << "a failed one stays";
  EXPECT_EQ(read_text(fx_.mods / "Corrupt" / ".asltmm.nexus"), pretty) << "a corrupt current one is replaced";
  EXPECT_FALSE(fs::exists(fx_.mods / "Corrupt" / "nexus.json"));
  // The stem keeps its case while the new suffix is lower case, whatever the case of the legacy
  // extension.
  EXPECT_EQ(read_text(fx_.mods_disabled / "Foo.nexus.meta"), pretty);
  EXPECT_FALSE(fs::exists(fx_.mods_disabled / "Foo.NEXUS.JSON"));
  EXPECT_EQ(read_text(fx_.legacy_disabled / "Old" / ".asltmm.nexus"), pretty);

  // A second run finds nothing left but the broken one.
  EXPECT_EQ(migrate().value["failed"], 1);
  EXPECT_EQ(migrate().value["migrated"], 0);
}

// With nothing to migrate, every count is zero and the error list empty. Without a game path, the
// command rejects.
TEST_F(MigrationTest, NothingToMoveAndNoGamePath) {
  fx_.folder_mod(fx_.mods, "Plain", "plain", "Plain");
  EXPECT_EQ(migrate().value.dump(), R"({"migrated":0,"removedLegacy":0,"failed":0,"errors":[]})");
  state_.game_path.reset();
  Reply r = migrate();
  EXPECT_FALSE(r.resolved);
  EXPECT_EQ(r.value, "Game path not set");
}

// Outcomes: with neither file present, it succeeds and does nothing. A legacy file alone is
// migrated. A legacy file beside a now-valid current one is only removed.
TEST(MigrateSidecarFile, OutcomesOfOneFile) {
  testing::TempRoot root;
  const fs::path legacy = root / "nexus.json", current = root / ".asltmm.nexus";
  Result<SidecarMigration> none = migrate_sidecar_file(legacy, current);
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->migrated || none->removed);

  write_text(legacy, kLegacy);
  Result<SidecarMigration> moved = migrate_sidecar_file(legacy, current);
  ASSERT_TRUE(moved);
  EXPECT_TRUE(moved->migrated);
  write_text(legacy, kLegacy);
  Result<SidecarMigration> removed = migrate_sidecar_file(legacy, current);
  ASSERT_TRUE(removed);
  EXPECT_TRUE(removed->removed);
  // A current path that cannot be written keeps the legacy file.
  write_text(legacy, kLegacy);
  // Writing "inside" creates a directory named "blocked", so the sidecar cannot be written at that
  // path.
  write_text(root / "blocked" / "inside", "a folder stands where the sidecar would go");
  Result<SidecarMigration> failed = migrate_sidecar_file(legacy, root / "blocked");
  EXPECT_FALSE(failed);
  // On failure the legacy file keeps its content, so no binding is lost.
  EXPECT_EQ(read_text(legacy), kLegacy);
}

}  // namespace
}  // namespace aslt
