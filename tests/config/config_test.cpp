// The settings file: its validity rule, its exact written form, the key preview, and where the API key lives.
#include "config/config.h"

#include <gtest/gtest.h>

#include "config/paths.h"
#include "fakes/fake_credential_store.h"
#include "fakes/temp_home.h"
#include "util/files.h"

namespace aslt {
namespace {

using fakes::FakeCredentialStore;
using fakes::TempHome;
using fakes::write_text;

struct ValidityCase {
  const char* name;
  std::string text;
  bool valid;
};

TEST(ConfigFile, ValidityRule) {
  const ValidityCase cases[] = {
      {"plain", R"({"gamePath": "/g", "language": "en-US"})", true},
      {"white space around", " \n\t{\"gamePath\": \"/g\"}\n  ", true},
      {"nulls are unset", R"({"gamePath": null, "nexusGameDomain": null, "nexusMaxConcurrentDownloads": null})", true},
      {"unknown keys ignored, also twice", R"({"x": 1, "x": {"gamePath": 1}, "gamePath": "/g"})", true},
      {"limit 0 and 255 are in range", R"({"nexusMaxConcurrentDownloads": 255})", true},
      {"byte-order mark", "\xEF\xBB\xBF{\"gamePath\": \"/g\"}", false},
      {"duplicate key", R"({"gamePath": "/a", "gamePath": "/b"})", false},
      {"limit 300", R"({"nexusMaxConcurrentDownloads": 300})", false},
      {"limit 2.5", R"({"nexusMaxConcurrentDownloads": 2.5})", false},
      {"limit -1", R"({"nexusMaxConcurrentDownloads": -1})", false},
      {"limit as text", R"({"nexusMaxConcurrentDownloads": "2"})", false},
      {"number as path", R"({"gamePath": 5})", false},
      {"text after the object", R"({"gamePath": "/g"} x)", false},
      {"second object", R"({} {})", false},
      {"invalid UTF-8 in a string", "{\"language\": \"\xC3\x28\"}", false},
      {"invalid UTF-8 in an unknown key", "{\"x\": \"\xFF\"}", false},
      {"not an object", R"(["gamePath"])", false},
      {"empty", "", false},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_config_text(c.text).has_value(), c.valid) << c.name;
}

TEST(ConfigFile, ReadsEveryField) {
  auto c = parse_config_text(
      R"({"gamePath": "C:\\G", "nexusApiKey": "k", "nexusGameDomain": "Ashen_Lattice-2", "language": "zh-CN",)"
      R"( "nexusMaxConcurrentDownloads": 0})");
  ASSERT_TRUE(c);
  EXPECT_EQ(c->game_path, "C:\\G");
  EXPECT_EQ(c->nexus_api_key, "k");
  EXPECT_EQ(c->nexus_game_domain, "Ashen_Lattice-2");
  EXPECT_EQ(c->language, "zh-CN");
  EXPECT_EQ(c->nexus_max_concurrent_downloads, 0);
}

TEST(ConfigFile, DomainBreakingTheRuleCountsAsUnset) {
  for (const char* d : {"", "a.b", " abc", "a/b", "游戏"}) {
    auto c = parse_config_text(std::string(R"({"gamePath": "/g", "nexusGameDomain": ")") + d + "\"}");
    ASSERT_TRUE(c) << d;
    EXPECT_FALSE(c->nexus_game_domain) << d;
    EXPECT_EQ(c->game_path, "/g");
  }
}

TEST(ConfigFile, WrittenFormByteForByte) {
  Config only_path;
  only_path.game_path = "C:\\Games\\Ashen Lattice";
  EXPECT_EQ(config_file_text(only_path), "{\n  \"gamePath\": \"C:\\\\Games\\\\Ashen Lattice\"\n}");

  Config all;
  all.nexus_api_key = "secret";
  all.nexus_game_domain = "ashen";
  all.language = "中文 \"q\"";
  all.nexus_max_concurrent_downloads = 3;
  EXPECT_EQ(config_file_text(all),
            "{\n  \"gamePath\": null,\n  \"nexusGameDomain\": \"ashen\",\n  \"language\": \"中文 \\\"q\\\"\",\n"
            "  \"nexusMaxConcurrentDownloads\": 3\n}");
  // A key the store could not take stays in the file, in its place after gamePath.
  EXPECT_EQ(config_file_text(all, true).rfind("{\n  \"gamePath\": null,\n  \"nexusApiKey\": \"secret\",\n", 0), 0u);
}

TEST(ConfigNexusInfo, KeyPreview) {
  const std::pair<std::string, std::string> cases[] = {
      {"", "********"},
      {"a", "********"},
      {"abcdefgh", "********"},
      {"abcdefghi", "abcd…fghi"},
      {"0123456789012345678901234567890123456789", "0123…6789"},
      {"密钥一二三四五六七", "密钥一二…四五六七"},  // nine characters, 27 bytes
      {"密钥一二三四五六", "********"},
  };
  for (const auto& [key, preview] : cases) EXPECT_EQ(key_preview(key), preview) << key;
}

TEST(ConfigNexusInfo, DefaultsAndClamp) {
  Config c;
  EXPECT_EQ(dump_compact(to_json(nexus_config_info(c))),
            R"({"hasKey":false,"keyPreview":null,"domain":"ashenlattice","maxConcurrentDownloads":2})");
  const std::pair<int, unsigned> limits[] = {{0, 1}, {1, 1}, {5, 5}, {8, 8}, {9, 8}, {255, 8}};
  for (auto [stored, shown] : limits) {
    c.nexus_max_concurrent_downloads = static_cast<uint8_t>(stored);
    EXPECT_EQ(nexus_config_info(c).max_concurrent_downloads, shown) << stored;
  }
  c.nexus_api_key = "";
  EXPECT_FALSE(nexus_config_info(c).has_key);
  EXPECT_EQ(nexus_config_info(c).key_preview, "********");
}

class ConfigStore : public ::testing::Test {
 protected:
  TempHome home;
  FakeCredentialStore store;

  std::string file() { return read_file(config_path()).value_or("<missing>"); }
};

TEST_F(ConfigStore, MissingOrInvalidFileGivesDefaults) {
  EXPECT_FALSE(load_config(store).game_path);
  write_text(config_path(), R"({"gamePath": "/g", "gamePath": "/g"})");
  Config c = load_config(store);
  EXPECT_FALSE(c.game_path);
  EXPECT_FALSE(c.nexus_api_key);
}

TEST_F(ConfigStore, StoreKeyWinsAlsoOverAnInvalidFile) {
  store.key = "from-store";
  write_text(config_path(), "{\"nexusApiKey\": \"from-file\"}");
  EXPECT_EQ(load_config(store).nexus_api_key, "from-store");
  write_text(config_path(), "not json");
  EXPECT_EQ(load_config(store).nexus_api_key, "from-store");
}

TEST_F(ConfigStore, SaveLeavesTheStoreAloneWhenTheKeyIsUnchanged) {
  store.key = "k1";
  write_text(config_path(), "{\"nexusApiKey\": \"old\", \"x\": 1}");
  ASSERT_TRUE(update_config(store, [](Config& c) { c.language = "en-US"; }).ok());
  EXPECT_EQ(store.writes + store.deletes, 0);
  EXPECT_EQ(store.key, "k1");
  // The older key and the unknown key leave the file.
  EXPECT_EQ(file(), "{\n  \"gamePath\": null,\n  \"language\": \"en-US\"\n}");
}

TEST_F(ConfigStore, LegacyFileKeyMovesIntoTheStore) {
  write_text(config_path(), "{\"gamePath\": \"/g\", \"nexusApiKey\": \"legacykey1\"}");
  EXPECT_EQ(nexus_config_info(load_config(store)).key_preview, "lega…key1");
  ASSERT_TRUE(update_config(store, [](Config& c) { c.language = "en-US"; }).ok());
  EXPECT_EQ(store.key, "legacykey1");
  EXPECT_EQ(file(), "{\n  \"gamePath\": \"/g\",\n  \"language\": \"en-US\"\n}");
  EXPECT_EQ(load_config(store).nexus_api_key, "legacykey1");
}

TEST_F(ConfigStore, LegacyFileKeyStaysInTheFileWhileTheStoreRefusesIt) {
  write_text(config_path(), "{\"nexusApiKey\": \"legacykey1\"}");
  store.fail_writes = "locked";
  EXPECT_FALSE(update_config(store, [](Config& c) { c.language = "en-US"; }).ok());
  EXPECT_EQ(file(), "{\n  \"gamePath\": null,\n  \"nexusApiKey\": \"legacykey1\",\n  \"language\": \"en-US\"\n}");
  EXPECT_EQ(load_config(store).nexus_api_key, "legacykey1");
}

TEST_F(ConfigStore, FailedReadNeverDeletesOrOverwritesTheStoredKey) {
  store.key = "stored";
  store.fail_reads = "no session bus";
  write_text(config_path(), "{\"nexusApiKey\": \"legacy\"}");
  Config c = load_config(store);
  EXPECT_EQ(c.nexus_api_key, "legacy");
  ASSERT_TRUE(update_config(store, [](Config& c) { c.language = "en-US"; }).ok());
  EXPECT_EQ(store.writes + store.deletes, 0);
  EXPECT_EQ(store.key, "stored");
  // Nothing anywhere and a failing read: a save does not touch the store either.
  write_text(config_path(), "{}");
  ASSERT_TRUE(update_config(store, [](Config& c) { c.language = "de"; }).ok());
  EXPECT_EQ(store.writes + store.deletes, 0);
}

TEST_F(ConfigStore, ChangedKeyIsWrittenOrDeleted) {
  ASSERT_TRUE(update_config(store, [](Config& c) { c.nexus_api_key = "new"; }).ok());
  EXPECT_EQ(store.key, "new");
  EXPECT_EQ(file().find("new"), std::string::npos);
  ASSERT_TRUE(update_config(store, [](Config& c) { c.nexus_api_key.reset(); }).ok());
  EXPECT_FALSE(store.key);
  EXPECT_EQ(store.deletes, 1);
}

TEST_F(ConfigStore, RefusedKeyChangeChangesNothing) {
  write_text(config_path(), "{\"language\": \"en-US\"}");
  store.key = "old";
  store.fail_writes = "prompt dismissed";
  Status st = update_config(store, [](Config& c) {
    c.nexus_api_key = "new";
    c.language = "de";
  });
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error(), "prompt dismissed");
  EXPECT_EQ(store.key, "old");
  EXPECT_EQ(file(), "{\"language\": \"en-US\"}");
}

}  // namespace
}  // namespace aslt
