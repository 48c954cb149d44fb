// Switching a Workshop item in the game's settings.save: the file as written, byte for byte.
#include <gtest/gtest.h>
#include <unistd.h>

#include "fakes/steam_fixture.h"
#include "mods/settings_save.h"
#include "mods/toggle.h"

namespace aslt {
namespace {

namespace fs = std::filesystem;
using fakes::read_text;
using fakes::write_text;

// Each test gets a fresh fake Steam setup, with its own settings.save path.
class WorkshopToggle : public ::testing::Test {
 protected:
  fakes::SteamFixture fx;

  // Toggles Workshop item 111 against fx.settings_save. enabled is the state the page shows, so
  // the entry written holds the opposite value.
  ModResult toggle(std::optional<std::string> id, bool enabled) {
    ToggleModInfo info;
    info.is_workshop = true;
    info.is_folder = true;
    info.folder_name = "111";
    info.workshop_id = "111";
    info.id = std::move(id);
    info.enabled = enabled;
    return toggle_mod(fx.game_path(), info, fx.settings_save, {});
  }
};

// The file is written pretty-printed with two-space indents, keys sorted and no trailing newline.
// A new file gets schema_version 4 and an existing one keeps its own. Only the first source-2
// entry for the id changes, in place with its other keys kept. Source-1 entries are left, and a
// source-2 entry is appended when none exists. A large unsigned number, 2.0, negative numbers and
// non-ASCII text come out unchanged.
TEST_F(WorkshopToggle, RewritesTheModList) {
  struct Case {
    const char* what;
    std::optional<std::string> before;  // nothing: no file
    bool enabled;                       // the state the page knows
    std::string after;
  };
  const Case cases[] = {
      {"no file", std::nullopt, true,
       "{\n  \"mod_settings\": {\n    \"mod_list\": [\n      {\n        \"id\": \"X\",\n        \"is_enabled\": false,\n"
       "        \"source\": 2\n      }\n    ]\n  },\n  \"schema_version\": 4\n}"},
      {"an entry of source 1 stays, one of source 2 is added",
       R"({"schema_version":3,"mod_settings":{"mod_list":[{"id":"X","source":1,"is_enabled":false}]}})", false,
       "{\n  \"mod_settings\": {\n    \"mod_list\": [\n      {\n        \"id\": \"X\",\n        \"is_enabled\": false,\n"
       "        \"source\": 1\n      },\n      {\n        \"id\": \"X\",\n        \"is_enabled\": true,\n"
       "        \"source\": 2\n      }\n    ]\n  },\n  \"schema_version\": 3\n}"},
      {"the first entry of source 2 is changed in place",
       R"({"mod_settings":{"mod_list":[{"source":2,"id":"X","note":"keep"},{"id":"X","source":2,"is_enabled":true}]},"schema_version":4})",
       true,
       "{\n  \"mod_settings\": {\n    \"mod_list\": [\n      {\n        \"id\": \"X\",\n        \"is_enabled\": false,\n"
       "        \"note\": \"keep\",\n        \"source\": 2\n      },\n      {\n        \"id\": \"X\",\n"
       "        \"is_enabled\": true,\n        \"source\": 2\n      }\n    ]\n  },\n  \"schema_version\": 4\n}"},
      {"mod_list not an array is left as it is", R"({"schema_version":4,"mod_settings":{"mod_list":"none"}})", true,
       "{\n  \"mod_settings\": {\n    \"mod_list\": \"none\"\n  },\n  \"schema_version\": 4\n}"},
      {"mod_settings null becomes an object", R"({"mod_settings":null})", true,
       "{\n  \"mod_settings\": {\n    \"mod_list\": [\n      {\n        \"id\": \"X\",\n        \"is_enabled\": false,\n"
       "        \"source\": 2\n      }\n    ]\n  },\n  \"schema_version\": 4\n}"},
      {"unknown keys and numbers survive, keys come out sorted",
       R"({"schema_version":7,"mod_settings":{"mod_list":[],"zoom":1.5},"modFiles":[{"id":"X","source":2}],)"
       R"("audio":{"volume":0.1,"offset":-3,"big":18446744073709551615,"whole":2.0,"name":"汉字"}})",
       true,
       "{\n  \"audio\": {\n    \"big\": 18446744073709551615,\n    \"name\": \"汉字\",\n    \"offset\": -3,\n"
       "    \"volume\": 0.1,\n    \"whole\": 2.0\n  },\n  \"modFiles\": [\n    {\n      \"id\": \"X\",\n"
       "      \"source\": 2\n    }\n  ],\n  \"mod_settings\": {\n    \"mod_list\": [\n      {\n        \"id\": \"X\",\n"
       "        \"is_enabled\": false,\n        \"source\": 2\n      }\n    ],\n    \"zoom\": 1.5\n  },\n"
       "  \"schema_version\": 7\n}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Removing the whole data folder makes each case start with no file, even when the case before
    // wrote one.
    fs::remove_all(fx.data_dir);
    if (c.before) write_text(fx.settings_save, *c.before);
    ModResult r = toggle("X", c.enabled);
    EXPECT_TRUE(r.success);
    // A Workshop toggle succeeds without returning a mod list.
    EXPECT_FALSE(r.mods);
    EXPECT_EQ(read_text(fx.settings_save), c.after);
  }
}

// When settings.save cannot be read as a JSON object, the toggle fails with the read error and
// leaves the file byte for byte as it was. Unlike read_json_file, this read does not drop a byte
// order mark, and 200 levels of nesting are refused.
TEST_F(WorkshopToggle, AFileItCannotReadIsLeftAlone) {
  const std::string unreadable[] = {
      "{\"mod_settings\": {\"mod_list\": [",   // not JSON
      "\xEF\xBB\xBF{}",                        // parsed exactly as read
      "[1, 2]",                                // no object
      "{\"a\":\"\xFF\"}",                      // not UTF-8
      std::string(200, '[') + std::string(200, ']'),
  };
  for (const std::string& before : unreadable) {
    SCOPED_TRACE(before.substr(0, 20));
    write_text(fx.settings_save, before);
    ModResult r = toggle("X", true);
    EXPECT_FALSE(r.success);
    EXPECT_EQ(r.error, "读取 settings.save 失败");
    EXPECT_EQ(read_text(fx.settings_save), before);
  }
  fs::remove(fx.settings_save);
  // A directory in place of the file also fails and is left a directory.
  fs::create_directory(fx.settings_save);  // exists, cannot be read as a file
  EXPECT_EQ(toggle("X", true).error, "读取 settings.save 失败");
  EXPECT_TRUE(fs::is_directory(fx.settings_save));
}

// A sparse 64 GiB file is refused by size, without being read. The scan then falls back to enabled
// despite the entry saying false, and the toggle fails without replacing the file.
TEST_F(WorkshopToggle, AnOversizedFileIsNeitherReadNorReplaced) {
  // 64 GiB that are not there: unreadable for the scan (the item stays enabled) and for the toggle.
  write_text(fx.settings_save, R"({"mod_settings":{"mod_list":[{"id":"X","source":2,"is_enabled":false}]}})");
  ASSERT_EQ(::truncate(fx.settings_save.c_str(), off_t{64} << 30), 0);
  EXPECT_TRUE(workshop_item_enabled_at(fx.settings_save, "X"));
  EXPECT_EQ(toggle("X", true).error, "读取 settings.save 失败");
  EXPECT_EQ(fs::file_size(fx.settings_save), uint64_t{64} << 30);
}

// Writing through a link changes the target file and keeps the link. toggle("X", true) writes
// is_enabled false, which the target now reports.
TEST_F(WorkshopToggle, ALinkStaysALink) {
  fs::path real = fx.temp.home() / "saves-elsewhere" / "settings.save";
  write_text(real, R"({"schema_version":4})");
  fs::create_directories(fx.data_dir);
  fs::create_symlink(real, fx.settings_save);
  EXPECT_TRUE(toggle("X", true).success);
  EXPECT_TRUE(fs::is_symlink(fx.settings_save));
  EXPECT_FALSE(workshop_item_enabled_at(real, "X"));
}

// With no id there is nothing to write, so the call succeeds and creates no file. A mod_settings
// that is a number cannot hold a list, so the file stays unchanged, and a missing settings path
// also succeeds.
TEST_F(WorkshopToggle, NothingIsWrittenWithoutAnIdOrWhereNoListFits) {
  EXPECT_TRUE(toggle(std::nullopt, true).success);
  EXPECT_FALSE(fs::exists(fx.settings_save));

  const std::string odd = R"({"mod_settings":5})";
  write_text(fx.settings_save, odd);
  EXPECT_TRUE(toggle("X", true).success);
  EXPECT_EQ(read_text(fx.settings_save), odd);

  ToggleModInfo info;
  info.is_workshop = true;
  info.id = "X";
  EXPECT_TRUE(toggle_mod(fx.game_path(), info, std::nullopt, {}).success);
}

TEST_F(WorkshopToggle, TheScanReadsWhatTheToggleWrote) {
  fx.workshop_item(fx.workshop, "111", "X", "Workshop X");
  // With no settings.save yet, the item counts as enabled.
  EXPECT_TRUE(workshop_item_enabled_at(fx.settings_save, "X"));
  toggle("X", true);
  EXPECT_FALSE(workshop_item_enabled_at(fx.settings_save, "X"));
  toggle("X", false);
  EXPECT_TRUE(workshop_item_enabled_at(fx.settings_save, "X"));
  // The rewrite is atomic: no temporary file is left beside it.
  int entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(fx.data_dir)) ++entries;
  EXPECT_EQ(entries, 1);
}

}  // namespace
}  // namespace aslt
