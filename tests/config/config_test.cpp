// The settings file: its validity rule, its exact written form, the key preview, and where the API key lives.
#include "config/config.h"

#include <gtest/gtest.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

#include "config/damaged_copy.h"
#include "config/paths.h"
#include "fakes/fake_credential_store.h"
#include "fakes/temp_home.h"
#include "platform/session_key_store.h"
#include "util/files.h"

namespace aslt {
namespace {

using fakes::FakeCredentialStore;
using fakes::TempHome;
using fakes::write_text;

// One parse_config_text case: the raw file text and whether it must parse.
struct ValidityCase {
  const char* name;
  std::string text;
  bool valid;
};

// A valid file is a single JSON object, with optional surrounding whitespace and valid UTF-8
// throughout. Known fields must have the right type, and null counts as unset. A known key may
// appear only once, yet an unknown key may repeat with any value. A byte-order mark, trailing
// text, and a download limit that is not an integer in 0..255 all make the file invalid.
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
  // Only has_value() is compared; the parsed fields are checked in the following tests.
  for (const auto& c : cases) EXPECT_EQ(parse_config_text(c.text).has_value(), c.valid) << c.name;
}

// Every known field is read, nexusApiKey included, and a limit of 0 is kept as written rather than
// clamped.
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

// A domain breaking the character rule (empty, a dot, a leading blank, a slash, non-ASCII) does
// not make the file invalid. Only that field is dropped, and gamePath still loads.
TEST(ConfigFile, DomainBreakingTheRuleCountsAsUnset) {
  for (const char* d : {"", "a.b", " abc", "a/b", "游戏"}) {
    auto c = parse_config_text(std::string(R"({"gamePath": "/g", "nexusGameDomain": ")") + d + "\"}");
    ASSERT_TRUE(c) << d;
    EXPECT_FALSE(c->nexus_game_domain) << d;
    EXPECT_EQ(c->game_path, "/g");
  }
}

// config_file_text produces an exact layout: two-space indent, one key per line, and gamePath
// first, written as null when unset. Only the other fields that are set follow. Backslashes and
// quotes are escaped, while non-ASCII text is written as is.
TEST(ConfigFile, WrittenFormByteForByte) {
  Config only_path;
  only_path.game_path = "C:\\Games\\Ashen Lattice";
  EXPECT_EQ(config_file_text(only_path), "{\n  \"gamePath\": \"C:\\\\Games\\\\Ashen Lattice\"\n}");

  Config all;
  // Set but absent from the expected text below, since the key belongs to the credential store.
  all.nexus_api_key = "secret";
  all.nexus_game_domain = "ashen";
  all.language = "中文 \"q\"";
  all.nexus_max_concurrent_downloads = 3;
  EXPECT_EQ(config_file_text(all),
            "{\n  \"gamePath\": null,\n  \"nexusGameDomain\": \"ashen\",\n  \"language\": \"中文 \\\"q\\\"\",\n"
            "  \"nexusMaxConcurrentDownloads\": 3\n}");
  // A legacy key that the store does not hold yet stays in the file, in its place after gamePath.
  all.legacy_api_key = "legacy";
  // rfind at position 0 checks the text starts with this prefix: nexusApiKey sits right after
  // gamePath.
  EXPECT_EQ(config_file_text(all).rfind("{\n  \"gamePath\": null,\n  \"nexusApiKey\": \"legacy\",\n", 0), 0u);
}

// Nine or more characters give the first four and last four joined by "…"; anything shorter, or
// empty, shows "********". Characters are counted, not bytes: the nine-character Chinese key (27
// bytes) gets a preview, but the eight-character one (24 bytes) does not.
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

// nexus_config_info supplies the default domain and a limit of 2. It clamps a stored limit into
// 1..8 for display, so 0 shows as 1 and 255 as 8.
TEST(ConfigNexusInfo, DefaultsAndClamp) {
  Config c;
  EXPECT_EQ(dump_compact(to_json(nexus_config_info(c))),
            R"({"hasKey":false,"keyPreview":null,"domain":"ashenlattice","maxConcurrentDownloads":2})");
  const std::pair<int, unsigned> limits[] = {{0, 1}, {1, 1}, {5, 5}, {8, 8}, {9, 8}, {255, 8}};
  for (auto [stored, shown] : limits) {
    c.nexus_max_concurrent_downloads = static_cast<uint8_t>(stored);
    EXPECT_EQ(nexus_config_info(c).max_concurrent_downloads, shown) << stored;
  }
  // An empty key counts as no key, yet its preview is the mask rather than null, unlike an unset
  // key.
  c.nexus_api_key = "";
  EXPECT_FALSE(nexus_config_info(c).has_key);
  EXPECT_EQ(nexus_config_info(c).key_preview, "********");
}

// A temporary home and a fake store, for tests that load and save the settings file on disk.
class ConfigStore : public ::testing::Test {
 protected:
  TempHome home;
  FakeCredentialStore store;

  std::string file() { return read_file(config_path()).value_or("<missing>"); }
};

// A missing file and a file with a duplicate key both load as defaults, with no key.
TEST_F(ConfigStore, MissingOrInvalidFileGivesDefaults) {
  EXPECT_FALSE(load_config(store).game_path);
  write_text(config_path(), R"({"gamePath": "/g", "gamePath": "/g"})");
  Config c = load_config(store);
  EXPECT_FALSE(c.game_path);
  EXPECT_FALSE(c.nexus_api_key);
}

// The store's key is used over nexusApiKey in the file, and also when the file is not JSON at all.
TEST_F(ConfigStore, StoreKeyWinsAlsoOverAnInvalidFile) {
  store.key = "from-store";
  write_text(config_path(), "{\"nexusApiKey\": \"from-file\"}");
  EXPECT_EQ(load_config(store).nexus_api_key, "from-store");
  write_text(config_path(), "not json");
  EXPECT_EQ(load_config(store).nexus_api_key, "from-store");
}

// update_config writes only the file: the store's write and delete counters stay at 0.
TEST_F(ConfigStore, SavingNeverTouchesTheStore) {
  store.key = "k1";
  write_text(config_path(), "{\"nexusApiKey\": \"old\", \"x\": 1}");
  update_config(store, [](Config& c) { c.language = "en-US"; });
  EXPECT_EQ(store.writes + store.deletes, 0);
  EXPECT_EQ(store.key, "k1");
  // The store holds a key: the older key and the unknown key leave the file.
  EXPECT_EQ(file(), "{\n  \"gamePath\": null,\n  \"language\": \"en-US\"\n}");
}

// What the settings show of the key for each answer of the store, with and without a key left in config.json.
TEST_F(ConfigStore, KeyAsShownForEachAnswerOfTheStore) {
  // The four ways the store can answer a read, plus NotRead for a SessionKeyStore that has not
  // made its first read.
  enum class Answer { Found, None, Locked, Failed, NotRead };
  struct Case {
    Answer answer;
    bool legacy;
    std::string info;     // NexusConfigInfo without the domain and the limit
    std::string problem;  // key_store_problem, empty for none
  };
  const std::string locked = "系统密钥环已锁定，无法读取 Nexus API Key（请解锁密钥环后重试）";
  // Read from the cases: a found key beats the legacy one, and None falls back to it. Locked is
  // always masked with a problem, even with a legacy key. Failed uses a legacy key when there is
  // one, and is otherwise masked with the store's error.
  const Case cases[] = {
      {Answer::Found, false, R"({"hasKey":true,"keyPreview":"stor…y123"})", ""},
      {Answer::Found, true, R"({"hasKey":true,"keyPreview":"stor…y123"})", ""},  // the store's key wins
      {Answer::None, false, R"({"hasKey":false,"keyPreview":null})", ""},
      {Answer::None, true, R"({"hasKey":true,"keyPreview":"lega…key1"})", ""},
      // A key that cannot be read is never shown as no key; the commands that use it say why.
      {Answer::Locked, false, R"({"hasKey":true,"keyPreview":"********"})", locked},
      {Answer::Locked, true, R"({"hasKey":true,"keyPreview":"********"})", locked},
      {Answer::Failed, false, R"({"hasKey":true,"keyPreview":"********"})",
       "无法读取系统凭据存储中的 Nexus API Key: no session bus"},
      {Answer::Failed, true, R"({"hasKey":true,"keyPreview":"lega…key1"})", ""},  // the legacy key stands in
      {Answer::NotRead, false, R"({"hasKey":true,"keyPreview":"********"})",
       "系统凭据存储尚未应答，无法读取 Nexus API Key（请稍后重试）"},
  };
  // A fresh fake store and a rewritten file for each case, so no answer carries over.
  for (const Case& c : cases) {
    FakeCredentialStore answers;
    SessionKeyStore not_started(answers);  // peeks NotRead until its first read
    if (c.answer == Answer::Found) answers.key = "storekey123";
    if (c.answer == Answer::Locked) answers.locked = true;
    if (c.answer == Answer::Failed) answers.fail_reads = "no session bus";
    write_text(config_path(), c.legacy ? "{\"nexusApiKey\": \"legacykey1\"}" : "{}");
    // The cast gives both branches of ?: one type; load_config then reads through the wrapper only
    // for NotRead.
    CredentialStore& store = c.answer == Answer::NotRead ? static_cast<CredentialStore&>(not_started) : answers;
    Config loaded = load_config(store);
    ojson info = to_json(nexus_config_info(loaded));
    // Domain and limit are removed, so only hasKey and keyPreview are compared.
    info.erase("domain");
    info.erase("maxConcurrentDownloads");
    SCOPED_TRACE(std::to_string(static_cast<int>(c.answer)) + (c.legacy ? " with a legacy key" : ""));
    EXPECT_EQ(dump_compact(info), c.info);
    EXPECT_EQ(key_store_problem(loaded).value_or(""), c.problem);
  }
}

// Until moved, the file key is shown and carried through every rewrite, right after gamePath.
// move_legacy_key then writes it to the store and drops it from the file, and loading finds it in
// the store.
TEST_F(ConfigStore, LegacyFileKeyMovesIntoTheStore) {
  write_text(config_path(), "{\"gamePath\": \"/g\", \"nexusApiKey\": \"legacykey1\"}");
  EXPECT_EQ(nexus_config_info(load_config(store)).key_preview, "lega…key1");
  // Until it is in the store, the key stays in the file through every change.
  update_config(store, [](Config& c) { c.language = "en-US"; });
  EXPECT_EQ(file(), "{\n  \"gamePath\": \"/g\",\n  \"nexusApiKey\": \"legacykey1\",\n  \"language\": \"en-US\"\n}");
  ASSERT_TRUE(move_legacy_key(store).ok());
  EXPECT_EQ(store.key, "legacykey1");
  EXPECT_EQ(file(), "{\n  \"gamePath\": \"/g\",\n  \"language\": \"en-US\"\n}");
  EXPECT_EQ(load_config(store).nexus_api_key, "legacykey1");
}

// When the store refuses the key, move_legacy_key fails and the file is left byte for byte as
// written, not even reformatted.
TEST_F(ConfigStore, LegacyFileKeyStaysInTheFileWhileTheStoreRefusesIt) {
  write_text(config_path(), "{\"nexusApiKey\": \"legacykey1\"}");
  store.fail_writes = "locked";
  EXPECT_FALSE(move_legacy_key(store).ok());
  EXPECT_EQ(file(), "{\"nexusApiKey\": \"legacykey1\"}");
  EXPECT_EQ(load_config(store).nexus_api_key, "legacykey1");
}

// For a locked store and for one whose reads fail, the move does nothing and reports success.
// Updates neither write nor delete in the store, and the legacy key stays in the file.
TEST_F(ConfigStore, LockedOrFailingStoreNeverLosesOrOverwritesTheStoredKey) {
  store.key = "stored";
  write_text(config_path(), "{\"nexusApiKey\": \"legacy\"}");
  for (bool locked : {true, false}) {
    store.locked = locked;
    store.fail_reads = locked ? std::nullopt : std::optional<std::string>("no session bus");
    EXPECT_TRUE(move_legacy_key(store).ok());  // nothing to do: the store may hold another key
    update_config(store, [](Config& c) { c.language = "en-US"; });
    EXPECT_EQ(store.writes + store.deletes, 0);
    EXPECT_EQ(store.key, "stored");
    EXPECT_NE(file().find("\"legacy\""), std::string::npos);  // kept until the store can be read
  }
}

// set_api_key writes the key, or deletes it for nullopt, and then removes nexusApiKey from the
// file either way.
TEST_F(ConfigStore, SetKeyWritesOrDeletesAndDropsTheLegacyKey) {
  write_text(config_path(), "{\"nexusApiKey\": \"legacy\"}");
  ASSERT_TRUE(set_api_key(store, std::string("new")).ok());
  EXPECT_EQ(store.key, "new");
  EXPECT_EQ(file(), "{\n  \"gamePath\": null\n}");
  write_text(config_path(), "{\"nexusApiKey\": \"legacy\"}");
  ASSERT_TRUE(set_api_key(store, std::nullopt).ok());
  EXPECT_FALSE(store.key);
  EXPECT_EQ(store.deletes, 1);
  EXPECT_EQ(file(), "{\n  \"gamePath\": null\n}");  // cleared everywhere
  EXPECT_FALSE(load_config(store).nexus_api_key);
}

// A refused write returns the store's own text unchanged. It leaves the store's key and the file
// untouched; the file is not even rewritten.
TEST_F(ConfigStore, RefusedKeyChangeChangesNothing) {
  write_text(config_path(), "{\"language\": \"en-US\"}");
  store.key = "old";
  store.fail_writes = "prompt dismissed";
  Status st = set_api_key(store, std::string("new"));
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error(), "prompt dismissed");
  EXPECT_EQ(store.key, "old");
  EXPECT_EQ(file(), "{\"language\": \"en-US\"}");
}

// Returns the permission bits of `path`. A failing stat becomes a test failure naming the path.
mode_t file_mode(const fs::path& path) {
  struct stat st;
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 0777;
}

// truncate extends the file to 64 GiB without writing data. load_config must then give defaults,
// as for an invalid file.
TEST_F(ConfigStore, OversizedFileReadsAsDefaultsWithoutBeingRead) {
  // 64 GiB that are not there; reading it whole would need that much memory.
  write_text(config_path(), "{\"gamePath\": \"/g\"}");
  // off_t{64} << 30 is 64 × 2^30 bytes, 64 GiB; off_t keeps the shift from overflowing int.
  ASSERT_EQ(::truncate(config_path().c_str(), off_t{64} << 30), 0);
  EXPECT_FALSE(load_config(store).game_path);
}

// update_config writes through the link into its target and keeps the target's mode 0600, leaving
// the link a link.
TEST_F(ConfigStore, RewriteKeepsALinkAndTheFilesMode) {
  // The settings file is a link into a dotfiles folder, mode 0600.
  fs::path real = home.home() / "dotfiles" / "asltmm.json";
  write_text(real, "{\"gamePath\": \"/g\"}");
  ::chmod(real.c_str(), 0600);
  fs::create_directories(config_path().parent_path());
  fs::create_symlink(real, config_path());
  update_config(store, [](Config& c) { c.language = "de"; });
  EXPECT_TRUE(fs::is_symlink(config_path()));
  EXPECT_EQ(read_file(real).value_or(""), "{\n  \"gamePath\": \"/g\",\n  \"language\": \"de\"\n}");
  EXPECT_EQ(file_mode(real), 0600u);
}

// The file starts at 0644. Once a rewrite keeps a key in it, the file ends up 0600.
TEST_F(ConfigStore, FileThatKeepsAKeyIsPrivate) {
  write_text(config_path(), "{\"nexusApiKey\": \"legacykey1\"}");
  ::chmod(config_path().c_str(), 0644);
  // The store refuses the key, so it stays in the file.
  store.fail_writes = "locked";
  EXPECT_FALSE(move_legacy_key(store).ok());
  update_config(store, [](Config& c) { c.language = "en-US"; });
  ASSERT_NE(file().find("legacykey1"), std::string::npos);
  EXPECT_EQ(file_mode(config_path()), 0600u);
}

// The copies kept beside config.json, by name, with their contents.
std::map<std::string, std::string> damaged_copies() {
  std::map<std::string, std::string> out;
  // Only names starting with "config.json.damaged-" in the settings folder count. An unreadable
  // copy maps to "<unreadable>" so it is still counted.
  for (const DirEntry& e : list_dir_sorted(config_path().parent_path()))
    if (e.name.starts_with("config.json.damaged-")) out[e.name] = read_file(e.path).value_or("<unreadable>");
  return out;
}

// A file that cannot be read as settings is kept, with its exact bytes and private, before the first write over it.
TEST_F(ConfigStore, DamagedFileIsKeptBeforeTheFirstWrite) {
  const std::pair<const char*, std::string> damages[] = {
      {"stray comma", "{\n  \"gamePath\": \"/games/Ashen Lattice\",\n  \"language\": \"en-US\",\n}"},
      {"byte-order mark", "\xEF\xBB\xBF{\"gamePath\": \"/g\"}"},
      {"not UTF-8", "{\"gamePath\": \"/g\xFF\"}"},
      {"limit out of range", R"({"gamePath": "/g", "nexusMaxConcurrentDownloads": 300})"},
      {"cut short", "{\"gamePath\": \"/g"},
      {"empty", ""},
  };
  for (const auto& [name, text] : damages) {
    SCOPED_TRACE(name);
    // A new TempHome for each case, so the count below sees only this case's copy.
    TempHome fresh;
    write_text(config_path(), text);
    update_config(store, [](Config& c) { c.language = "de"; });
    EXPECT_EQ(file(), "{\n  \"gamePath\": null,\n  \"language\": \"de\"\n}");
    std::map<std::string, std::string> copies = damaged_copies();
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies.begin()->second, text);
    EXPECT_EQ(file_mode(config_path().parent_path() / copies.begin()->first), 0600u);
  }
}

// keep_damaged_config returns the new copy's path, or nothing when this damage is already kept.
// Later updates over the same damage, or over the repaired file, add no copy.
TEST_F(ConfigStore, OneCopyPerDamageNeverOverwritten) {
  write_text(config_path(), "{\"gamePath\": \"/g\",}");
  ASSERT_TRUE(keep_damaged_config());
  EXPECT_FALSE(keep_damaged_config());  // the same damage again: kept already
  update_config(store, [](Config& c) { c.language = "de"; });
  EXPECT_EQ(damaged_copies().size(), 1u);
  update_config(store, [](Config& c) { c.language = "fr"; });  // the file is sound now
  EXPECT_EQ(damaged_copies().size(), 1u);

  // A second damage, within the same second: a copy of its own beside the first, which stays as it was.
  write_text(config_path(), "{oops");
  // The returned path names the new copy, which is then looked up by its filename among the two.
  std::optional<fs::path> second = keep_damaged_config();
  ASSERT_TRUE(second);
  std::map<std::string, std::string> copies = damaged_copies();
  ASSERT_EQ(copies.size(), 2u);
  // std::map orders by name, and the first damage's copy sorts first.
  EXPECT_EQ(copies.begin()->second, "{\"gamePath\": \"/g\",}");
  EXPECT_EQ(copies[second->filename().string()], "{oops");
}

// Neither a missing file nor one written by update_config is ever copied.
TEST_F(ConfigStore, MissingOrSoundFileIsNotCopied) {
  EXPECT_FALSE(keep_damaged_config());
  update_config(store, [](Config& c) { c.language = "de"; });  // the first start's first write
  EXPECT_FALSE(keep_damaged_config());
  update_config(store, [](Config& c) { c.language = "fr"; });
  EXPECT_TRUE(damaged_copies().empty());
}

TEST(DamagedCopy, TakenNamesAreNeverWrittenOver) {
  TempHome home;
  fs::path file = home.home() / "settings.json";
  write_text(file, "broken");
  // A fixed time, so damaged_copy_name and keep_damaged_file derive the same base name.
  const std::time_t when = 1700000000;
  const std::string name = damaged_copy_name("settings.json", when);
  EXPECT_TRUE(name.starts_with("settings.json.damaged-")) << name;
  write_text(home.home() / name, "someone else's");
  fs::create_directories(home.home() / (name + "-2"));
  DamagedKeep keep = keep_damaged_file(file, std::string("broken"), when);
  ASSERT_TRUE(keep.made);
  EXPECT_EQ(keep.made->filename(), name + "-3");
  EXPECT_EQ(read_file(*keep.made), "broken");
  EXPECT_EQ(read_file(home.home() / name), "someone else's");
}

// A file too large to read is kept under a second name rather than copied: the copy has the
// original's inode and 64 GiB size. A new settings file is then written from defaults.
TEST_F(ConfigStore, DamagedFileTooLargeToReadIsKeptUnderASecondName) {
  write_text(config_path(), "{\"gamePath\": \"/g\"}");
  ASSERT_EQ(::truncate(config_path().c_str(), off_t{64} << 30), 0);  // 64 GiB that are not there
  struct stat old;
  ASSERT_EQ(::stat(config_path().c_str(), &old), 0);
  update_config(store, [](Config& c) { c.language = "de"; });
  EXPECT_EQ(file(), "{\n  \"gamePath\": null,\n  \"language\": \"de\"\n}");
  std::vector<DirEntry> copies;
  for (const DirEntry& e : list_dir_sorted(config_path().parent_path()))
    if (e.name.starts_with("config.json.damaged-")) copies.push_back(e);
  ASSERT_EQ(copies.size(), 1u);
  struct stat kept;
  ASSERT_EQ(::stat(copies[0].path.c_str(), &kept), 0);
  EXPECT_EQ(kept.st_ino, old.st_ino);
  EXPECT_EQ(kept.st_size, off_t{64} << 30);
}

// The damaged content lives in the link's target, but the copy goes beside config.json, and the
// link stays a link.
TEST_F(ConfigStore, DamagedFileThroughALinkIsKeptBesideTheLink) {
  fs::path real = home.home() / "dotfiles" / "asltmm.json";
  write_text(real, "{\"gamePath\": \"/g\",}");
  fs::create_directories(config_path().parent_path());
  fs::create_symlink(real, config_path());
  update_config(store, [](Config& c) { c.language = "de"; });
  EXPECT_TRUE(fs::is_symlink(config_path()));
  EXPECT_EQ(read_file(real), "{\n  \"gamePath\": null,\n  \"language\": \"de\"\n}");
  std::map<std::string, std::string> copies = damaged_copies();
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(copies.begin()->second, "{\"gamePath\": \"/g\",}");
}

// A folder at config.json is left with its content untouched, and no copy is made.
TEST_F(ConfigStore, WhatCannotBeKeptIsNotWrittenOver) {
  // A folder in the file's place can be neither read nor given a second name.
  write_text(config_path() / "notes.txt", "mine");
  update_config(store, [](Config& c) { c.language = "de"; });
  EXPECT_EQ(read_file(config_path() / "notes.txt"), "mine");
  EXPECT_TRUE(damaged_copies().empty());
}

}  // namespace
}  // namespace aslt
