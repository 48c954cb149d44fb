// The settings commands as the page calls them: their checks, their rejection texts and what they store.
#include "config/commands.h"

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <thread>

#include "config/config.h"
#include "fakes/call_command.h"
#include "fakes/fake_credential_store.h"
#include "fakes/temp_home.h"
#include "lib/dispatcher.h"
#include "main/command_table.h"
#include "platform/platform.h"
#include "platform/session_key_store.h"
#include "util/files.h"

namespace aslt {
namespace {

using fakes::call_command;

class ConfigCommands : public ::testing::Test {
 protected:
  fakes::TempHome home;
  fakes::FakeCredentialStore store;
  Platform platform{nullptr, nullptr, &store};
  AppState state;
  CommandContext ctx{&state, &platform, nullptr, nullptr};

  // Sends an empty JSON object when no arguments are given, which is how a command without
  // parameters is called.
  Reply call(const std::string& name, const json& args = json::object()) { return call_command(name, args, ctx); }
  // Serializes the config_get_nexus reply compactly, so tests compare one exact JSON text, key
  // order included: hasKey, keyPreview, domain, maxConcurrentDownloads.
  std::string nexus() { return dump_compact(call("config_get_nexus").value); }
  // Returns "<missing>" when config_path() cannot be read, so a test can tell a settings file that
  // was never written from one that is empty.
  std::string file() { return read_file(config_path()).value_or("<missing>"); }
};

// With no settings file, the nexus info shows no key, the default domain and a limit of 2, and the
// language is null. None of these reads creates the file.
TEST_F(ConfigCommands, DefaultsWithoutAFile) {
  EXPECT_EQ(nexus(), R"({"hasKey":false,"keyPreview":null,"domain":"ashenlattice","maxConcurrentDownloads":2})");
  Reply lang = call("config_get_language");
  EXPECT_TRUE(lang.resolved);
  EXPECT_TRUE(lang.value.is_null());
  EXPECT_EQ(file(), "<missing>");
}

// Each case sends one key to config_set_nexus_key. An empty rejection means the command must
// resolve with null and the store must then hold `stored`. Otherwise the reply must be rejected
// with exactly that text, and the store stays empty.
TEST_F(ConfigCommands, KeyValidation) {
  struct Case {
    const char* name;
    std::string key;
    std::string rejection;  // empty: accepted
    std::optional<std::string> stored;
  };
  // Outer blanks are trimmed, so "  abcdefghij \t" stores "abcdefghij", and '!' and '~' at the
  // printable ASCII edges pass. Inside the key, a plain space gets the blank-specific text. A tab,
  // a non-ASCII letter, DEL or U+3000 gets the generic text, which quotes the character and its
  // position.
  const Case cases[] = {
      {"blanks around", "  abcdefghij \t", "", "abcdefghij"},
      {"inner blank at 3", "ab cdef", "API Key 第 3 个字符是非法空白字符，请重新复制", std::nullopt},
      {"tab at 3", "ab\tcdef",
       "API Key 第 3 个字符不合法（'\t'）。请检查是否复制了多余的空格、换行或特殊字符", std::nullopt},
      {"full-width letter at 5", "abcdＡfg",
       "API Key 第 5 个字符不合法（'Ａ'）。请检查是否复制了多余的空格、换行或特殊字符", std::nullopt},
      {"accented letter at 5", "abcdéfg",
       "API Key 第 5 个字符不合法（'é'）。请检查是否复制了多余的空格、换行或特殊字符", std::nullopt},
      {"delete character", "ab\x7f", "API Key 第 3 个字符不合法（'\x7f'）。请检查是否复制了多余的空格、换行或特殊字符",
       std::nullopt},
      {"full-width blank inside", "ab\u3000cd",
       "API Key 第 3 个字符不合法（'\u3000'）。请检查是否复制了多余的空格、换行或特殊字符", std::nullopt},
      {"printable ASCII edges", "!~", "", "!~"},
  };
  for (const Case& c : cases) {
    // Emptied before every case, so a key accepted by an earlier case cannot make a later rejected
    // case look stored.
    store.key.reset();
    Reply r = call("config_set_nexus_key", {{"key", c.key}});
    if (c.rejection.empty()) {
      EXPECT_TRUE(r.resolved) << c.name;
      EXPECT_TRUE(r.value.is_null()) << c.name;
    } else {
      EXPECT_FALSE(r.resolved) << c.name;
      EXPECT_EQ(r.value, c.rejection) << c.name;
    }
    EXPECT_EQ(store.key, c.stored) << c.name;
  }
}

// A value made only of blanks (a space, U+3000 and a newline) clears the stored key instead of
// being rejected, and the nexus info returns to no key.
TEST_F(ConfigCommands, OnlyBlanksClearTheKey) {
  ASSERT_TRUE(call("config_set_nexus_key", {{"key", "abcdefghijkl"}}).resolved);
  // A 12-character key is previewed as its first four and last four characters joined by "…":
  // "abcdefghijkl" becomes "abcd…ijkl".
  EXPECT_EQ(nexus(), R"({"hasKey":true,"keyPreview":"abcd…ijkl","domain":"ashenlattice","maxConcurrentDownloads":2})");
  EXPECT_EQ(file().find("abcd"), std::string::npos);  // the key is never in the file
  ASSERT_TRUE(call("config_set_nexus_key", {{"key", " \u3000\n"}}).resolved);
  EXPECT_FALSE(store.key);
  EXPECT_EQ(nexus(), R"({"hasKey":false,"keyPreview":null,"domain":"ashenlattice","maxConcurrentDownloads":2})");
}

// When the store fails the write, the command rejects with a fixed prefix followed by the store's
// own text. The old key stays, and no settings file is written.
TEST_F(ConfigCommands, KeyTheStoreRefusesRejectsAndChangesNothing) {
  store.key = "oldkey";
  store.fail_writes = "Cannot create an item in a locked collection";
  Reply r = call("config_set_nexus_key", {{"key", "newkey"}});
  EXPECT_FALSE(r.resolved);
  EXPECT_EQ(r.value, "保存 API Key 失败: Cannot create an item in a locked collection");
  EXPECT_EQ(store.key, "oldkey");
  EXPECT_EQ(file(), "<missing>");
  // An empty key is rejected as well while the store fails, and the old key is still there
  // afterwards.
  EXPECT_FALSE(call("config_set_nexus_key", {{"key", ""}}).resolved);
  EXPECT_EQ(store.key, "oldkey");
}

// A key left in config.json under nexusApiKey is reported before any move. Once the
// SessionKeyStore has done its first read, move_legacy_key puts the key in the store and removes
// only that field from the file, keeping gamePath.
TEST_F(ConfigCommands, LegacyKeyReportedAndMovedOnceTheStoreWasRead) {
  fakes::write_text(config_path(), "{\n  \"gamePath\": \"/g\",\n  \"nexusApiKey\": \"legacy-key-1\"\n}");
  EXPECT_EQ(nexus(), R"({"hasKey":true,"keyPreview":"lega…ey-1","domain":"ashenlattice","maxConcurrentDownloads":2})");
  // As the program starts: the first read of the store, then the move.
  SessionKeyStore keys(store);
  // The callback sets this promise, so the test waits for the move without sleeping. The 10-second
  // limit turns a hang into a failure.
  std::promise<void> moved;
  keys.start([&] {
    (void)move_legacy_key(keys);
    moved.set_value();
  });
  ASSERT_EQ(moved.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(file(), "{\n  \"gamePath\": \"/g\"\n}");
  EXPECT_EQ(store.key, "legacy-key-1");
  EXPECT_EQ(nexus(), R"({"hasKey":true,"keyPreview":"lega…ey-1","domain":"ashenlattice","maxConcurrentDownloads":2})");
}

// A store that does not answer (an unlock prompt nobody answers): every command on the main thread replies at once,
// showing the key as set but unreadable; storing a key waits on a worker and replies when the store took it.
TEST_F(ConfigCommands, TheMainThreadNeverWaitsForTheStore) {
  // The store holds a key, but hold() stops it answering until release(). The SessionKeyStore's
  // first read, begun by start(), therefore blocks.
  store.key = "stored-key-123";
  store.hold();
  SessionKeyStore keys(store);
  keys.start();
  // Commands here go through the SessionKeyStore rather than the raw fake, and through a
  // Dispatcher built from the real command table.
  Platform held{nullptr, nullptr, &keys};
  AppState held_state;
  CommandContext held_ctx{&held_state, &held, nullptr, nullptr};
  Dispatcher dispatcher(command_table(), held_ctx);

  // None of these may wait on the blocked store. config_get_nexus comes first and last, so the
  // replies show the state before and after the three setters and app_init.
  const std::vector<std::pair<std::string, json>> main_thread_calls = {
      {"config_get_nexus", json::object()},
      {"config_get_language", json::object()},
      {"config_set_language", {{"language", "en-US"}}},
      {"config_set_nexus_domain", {{"domain", "ashen"}}},
      {"config_set_nexus_max_concurrent_downloads", {{"value", 3}}},
      {"app_init", json::object()},
      {"config_get_nexus", json::object()},
  };
  // Held by shared_ptr so that each reply callback owns a reference to the vector it appends to.
  auto replies = std::make_shared<std::vector<Reply>>();
  std::promise<Reply> key_stored;
  std::promise<void> answered;
  // Stands in for the program's main thread. It issues every call, then the key write, and sets
  // `answered` only once invoke_handler has returned for all of them.
  std::thread main_thread([&, replies] {
    for (const auto& [name, args] : main_thread_calls)
      dispatcher.invoke_handler(Call{name, args}, [replies](Reply r) { replies->push_back(std::move(r)); });
    dispatcher.invoke_handler(Call{"config_set_nexus_key", {{"key", "new-key-4567"}}},
                              [&](Reply r) { key_stored.set_value(std::move(r)); });
    answered.set_value();
  });
  // Gives the main thread three seconds. Even if it blocked, the store is released below so the
  // thread can still be joined.
  bool in_time = answered.get_future().wait_for(std::chrono::seconds(3)) == std::future_status::ready;
  EXPECT_TRUE(in_time) << "a command on the main thread waited for the store";
  if (in_time) {
    // The first read and the worker's write wait at the store.
    for (int i = 0; i < 500 && store.waiting() < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(store.waiting(), 2);
  }
  // Released on every path before the join, so a blocked main thread cannot hang the test run.
  store.release();
  main_thread.join();

  // Each main-thread call must have replied exactly once, and every reply must be resolved.
  ASSERT_EQ(replies->size(), main_thread_calls.size());
  for (const Reply& r : *replies) EXPECT_TRUE(r.resolved) << r.value.dump();
  // While the store has not answered, the key shows as set with the masked preview "********",
  // never as absent. The last reply also shows the domain and limit set in between.
  EXPECT_EQ(dump_compact(replies->front().value),
            R"({"hasKey":true,"keyPreview":"********","domain":"ashenlattice","maxConcurrentDownloads":2})");
  EXPECT_EQ(dump_compact(replies->back().value),
            R"({"hasKey":true,"keyPreview":"********","domain":"ashen","maxConcurrentDownloads":3})");
  // The key write replies only after release, once the store has taken the key. A fresh load
  // through the SessionKeyStore then shows the new key's preview.
  Reply stored = key_stored.get_future().get();
  EXPECT_TRUE(stored.resolved) << stored.value.dump();
  EXPECT_EQ(store.key, "new-key-4567");
  EXPECT_EQ(dump_compact(to_json(nexus_config_info(load_config(keys)))),
            R"({"hasKey":true,"keyPreview":"new-…4567","domain":"ashen","maxConcurrentDownloads":3})");
}

// The domain is trimmed, then every character must be an ASCII letter, digit, '-' or '_'. The
// rejection quotes the trimmed domain and its first illegal character.
TEST_F(ConfigCommands, Domain) {
  Reply bad = call("config_set_nexus_domain", {{"domain", " ashen.lattice "}});
  EXPECT_FALSE(bad.resolved);
  EXPECT_EQ(bad.value, "域名 'ashen.lattice' 包含非法字符 '.'，只允许英文、数字、连字符和下划线");
  Reply wide = call("config_set_nexus_domain", {{"domain", "游戏"}});
  EXPECT_EQ(wide.value, "域名 '游戏' 包含非法字符 '游'，只允许英文、数字、连字符和下划线");
  // A 1 MiB domain is quoted as its first 100 characters plus "…", so the text stays short while
  // still naming the '.' found at the very end.
  Reply huge = call("config_set_nexus_domain", {{"domain", std::string(1 << 20, 'a') + "."}});
  EXPECT_EQ(huge.value, "域名 '" + std::string(100, 'a') + "…' 包含非法字符 '.'，只允许英文、数字、连字符和下划线");
  EXPECT_EQ(file(), "<missing>");

  // Stored trimmed. gamePath is written even though unset, as null.
  ASSERT_TRUE(call("config_set_nexus_domain", {{"domain", "\t Ashen_Lattice-2 "}}).resolved);
  EXPECT_EQ(file(), "{\n  \"gamePath\": null,\n  \"nexusGameDomain\": \"Ashen_Lattice-2\"\n}");
  // A blank domain removes nexusGameDomain from the file, and loading then gives no domain.
  ASSERT_TRUE(call("config_set_nexus_domain", {{"domain", "  "}}).resolved);
  EXPECT_EQ(file(), "{\n  \"gamePath\": null\n}");
  EXPECT_EQ(load_config(store).nexus_game_domain, std::nullopt);
}

// Integers from 0 to 255 are accepted and stored clamped into 1..8: 0 becomes 1, while 9 and 255
// become 8.
TEST_F(ConfigCommands, DownloadLimitIsClampedWhenStored) {
  const std::pair<int, int> cases[] = {{0, 1}, {5, 5}, {8, 8}, {9, 8}, {255, 8}};
  for (auto [sent, stored] : cases) {
    ASSERT_TRUE(call("config_set_nexus_max_concurrent_downloads", {{"value", sent}}).resolved);
    EXPECT_EQ(load_config(store).nexus_max_concurrent_downloads, stored) << sent;
  }
  // Rejected: values outside 0..255, a fraction, and a number sent as text.
  for (json bad : {json(256), json(-1), json(2.5), json("3")})
    EXPECT_FALSE(call("config_set_nexus_max_concurrent_downloads", {{"value", bad}}).resolved) << bad;
}

// The duplicate gamePath makes the file invalid. Setting the language rewrites it from defaults,
// keeping neither gamePath value nor the domain.
TEST_F(ConfigCommands, LanguageRewritesAnInvalidFile) {
  fakes::write_text(config_path(), "{\"gamePath\": \"/g\", \"gamePath\": \"/h\", \"nexusGameDomain\": \"x\"}");
  ASSERT_TRUE(call("config_set_language", {{"language", " en-US "}}).resolved);
  EXPECT_EQ(file(), "{\n  \"gamePath\": null,\n  \"language\": \"en-US\"\n}");
  EXPECT_EQ(call("config_get_language").value, "en-US");
  // null and a blank string both unset the language, as does a missing key below.
  for (json unset : {json(nullptr), json("   ")}) {
    ASSERT_TRUE(call("config_set_language", {{"language", unset}}).resolved);
    EXPECT_TRUE(call("config_get_language").value.is_null());
  }
  ASSERT_TRUE(call("config_set_language", {{"language", "zh-CN"}}).resolved);
  ASSERT_TRUE(call("config_set_language", json::object()).resolved);  // a missing key unsets as well
  EXPECT_TRUE(call("config_get_language").value.is_null());
}

// Four threads each update one field 20 times through update_config. The final file must hold all
// four fields in the written order gamePath, nexusGameDomain, language,
// nexusMaxConcurrentDownloads, whichever thread ran last.
TEST_F(ConfigCommands, ConcurrentWritersNeverInterleave) {
  // Each writer changes a different field; with one lock around load-change-save no change is lost.
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i)
    threads.emplace_back([&, i] {
      for (int n = 0; n < 20; ++n) {
        if (i == 0) update_config(store, [](Config& c) { c.language = "en-US"; });
        if (i == 1) update_config(store, [](Config& c) { c.nexus_game_domain = "d"; });
        if (i == 2) update_config(store, [](Config& c) { c.nexus_max_concurrent_downloads = 3; });
        if (i == 3) update_config(store, [](Config& c) { c.game_path = "/g"; });
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(file(),
            "{\n  \"gamePath\": \"/g\",\n  \"nexusGameDomain\": \"d\",\n  \"language\": \"en-US\",\n"
            "  \"nexusMaxConcurrentDownloads\": 3\n}");
}

}  // namespace
}  // namespace aslt
