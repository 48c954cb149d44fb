/*
 * Runs the install commands through the real command calls against a temp game folder and fake
 * dialogs. It checks the reply's keys and their order, that failures come back resolved, that
 * drops install in order, and that a drop waiting on the install lock leaves the caller free.
 */
#include "mods/install_commands.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>

#include "fakes/call_command.h"
#include "fakes/fake_platform.h"
#include "fakes/temp_home.h"
#include "fakes/temp_tree.h"
#include "lib/dispatcher.h"
#include "main/command_table.h"
#include "mods/install_lock.h"
#include "platform/platform.h"

namespace aslt {
namespace {

using testing::TempRoot;
using testing::write_text;
namespace fs = std::filesystem;

class InstallCommandsTest : public ::testing::Test {
 protected:
  // Each test starts with an empty mods folder, a game path pointing at it, and two picked
  // folders, each holding a valid manifest.
  void SetUp() override {
    fs::create_directories(game() / "mods");
    state_.game_path = game().string();
    platform_.dialogs = &dialogs_;
    ctx_.state = &state_;
    ctx_.platform = &platform_;
    write_text(root_ / "picked" / "One" / "manifest.json", R"({"id":"one","name":"One"})");
    write_text(root_ / "picked" / "Two" / "manifest.json", R"({"id":"two","name":"Two"})");
  }
  fs::path game() const { return root_ / "game"; }
  Reply call(const std::string& name, const json& args = json::object()) {
    return fakes::call_command(name, args, ctx_);
  }

  fakes::TempHome home_;  // the scan looks for Steam under the home folder
  TempRoot root_;
  AppState state_;
  fakes::FakeDialogs dialogs_;
  Platform platform_;
  CommandContext ctx_;
};

// The reply's keys must come in this order: success, error, mods, installed. The mods list is a
// fresh scan, and installed holds the names in the order they were picked.
TEST_F(InstallCommandsTest, InstallAsksForArchivesAndRepliesTheInstalledNames) {
  dialogs_.files_answer = {(root_ / "picked" / "One").string(), (root_ / "picked" / "Two").string()};
  Reply r = call("mods_install");
  ASSERT_TRUE(r.resolved);
  EXPECT_EQ(r.value["success"], true);
  EXPECT_TRUE(r.value["error"].is_null());
  ASSERT_TRUE(r.value["mods"].is_array());
  std::vector<std::string> ids;
  for (const auto& m : r.value["mods"]) ids.push_back(m["id"].get<std::string>());
  EXPECT_EQ(ids, (std::vector<std::string>{"one", "two"})) << "the reply carries the fresh scan";
  EXPECT_EQ(r.value["installed"], ojson({"One", "Two"}));
  std::vector<std::string> keys;
  for (auto it = r.value.begin(); it != r.value.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"success", "error", "mods", "installed"}));
  EXPECT_TRUE(fs::exists(game() / "mods" / "Two" / "manifest.json"));

  ASSERT_EQ(dialogs_.titles, std::vector<std::string>{"Select MOD Archive"});
  ASSERT_EQ(dialogs_.last_filters.size(), 1u);
  EXPECT_EQ(dialogs_.last_filters[0].name, "Archives");
  EXPECT_EQ(dialogs_.last_filters[0].extensions, (std::vector<std::string>{"zip", "rar", "7z"}));
  EXPECT_TRUE(dialogs_.last_multiple);
  EXPECT_EQ(dialogs_.last_start, StartIn::Downloads);  // where downloaded archives lie
}

// Every failure must resolve, with null mods and null installed. The error only has to start with
// the expected text, since the unsupported-format message may carry more.
TEST_F(InstallCommandsTest, FailuresAreResolvedModResults) {
  struct Case {
    std::string command;
    json args;
    bool game_set;
    std::string error;
  } cases[] = {
      {"mods_install", json::object(), true, "Cancelled"},
      {"mods_install", json::object(), false, "Game path not set"},
      {"mods_install_drop", {{"filePaths", json::array()}}, false, "Game path not set"},
      {"mods_install_drop", {{"filePaths", {"/nowhere/x.tar"}}}, true, "不支持的格式: .tar"},
  };
  for (const auto& c : cases) {
    state_.game_path = c.game_set ? std::optional<std::string>(game().string()) : std::nullopt;
    Reply r = call(c.command, c.args);
    ASSERT_TRUE(r.resolved) << c.command;
    EXPECT_EQ(r.value["success"], false);
    EXPECT_EQ(r.value["error"].get<std::string>().rfind(c.error, 0), 0u) << r.value["error"];
    EXPECT_TRUE(r.value["mods"].is_null());
    EXPECT_TRUE(r.value["installed"].is_null());
  }
}

TEST_F(InstallCommandsTest, DropInstallsInOrderAndStopsAtTheFirstFailure) {
  // An empty drop still succeeds and replies an empty installed list.
  Reply empty = call("mods_install_drop", {{"filePaths", json::array()}});
  EXPECT_EQ(empty.value["success"], true);
  EXPECT_EQ(empty.value["installed"], ojson::array());

  // One installs, the missing path fails, and Two after it is never tried. One stays installed
  // after the failure.
  Reply r = call("mods_install_drop",
                 {{"filePaths", {(root_ / "picked" / "One").string(), (root_ / "none").string(),
                                 (root_ / "picked" / "Two").string()}}});
  EXPECT_EQ(r.value["success"], false);
  EXPECT_TRUE(fs::exists(game() / "mods" / "One"));
  EXPECT_FALSE(fs::exists(game() / "mods" / "Two"));

  // A filePaths that is not a list is not resolved at all, unlike a failed install.
  Reply bad = call("mods_install_drop", {{"filePaths", "not a list"}});
  EXPECT_FALSE(bad.resolved);
}

// The existing copy is disabled, so the drop replaces it in mods_disabled. There is still one mod,
// still disabled, and its manifest now has no version.
TEST_F(InstallCommandsTest, ADropOverADisabledModUpdatesItAndItStillToggles) {
  write_text(game() / "mods_disabled" / "One" / "manifest.json", R"({"id":"one","name":"One","version":"1"})");
  Reply r = call("mods_install_drop", {{"filePaths", {(root_ / "picked" / "One").string()}}});
  ASSERT_EQ(r.value["success"], true) << r.value.dump();
  ASSERT_EQ(r.value["mods"].size(), 1u) << "one copy of the mod";
  EXPECT_EQ(r.value["mods"][0]["enabled"], false);
  EXPECT_TRUE(r.value["mods"][0]["version"].is_null()) << "the dropped manifest replaced the old one";
  EXPECT_FALSE(fs::exists(game() / "mods" / "One"));

  // The updated mod must still move to mods when toggled.
  json mod_info = {{"isFolder", true}, {"folderName", "One"}, {"enabled", false}};
  Reply toggled = call("mods_toggle", {{"modInfo", mod_info}});
  EXPECT_EQ(toggled.value["success"], true) << toggled.value.dump();
  EXPECT_TRUE(fs::exists(game() / "mods" / "One" / "manifest.json"));
}

// Dropping the game folder itself must fail, and no copy named game appears under mods.
TEST_F(InstallCommandsTest, DroppingTheGameFolderIsRefused) {
  Reply r = call("mods_install_drop", {{"filePaths", {game().string()}}});
  EXPECT_EQ(r.value["success"], false);
  EXPECT_FALSE(fs::exists(game() / "mods" / "game"));
}

// A drop while another installation (an update, say) holds the mods folder waits for it on a worker, not on the
// thread that called: that is the window's main loop, which would stand still until the other one ended.
TEST_F(InstallCommandsTest, ADropWaitingForAnotherInstallationLeavesTheCallerFree) {
  const std::vector<Command> table = command_table();
  Dispatcher dispatcher(table, ctx_);
  std::promise<Reply> replied;
  // The test thread holds the install lock, standing in for another installation.
  std::unique_lock<std::mutex> other_install(mods_install_lock());
  auto calling = std::async(std::launch::async, [&] {
    return dispatcher.invoke_handler({"mods_install_drop", {{"filePaths", {(root_ / "picked" / "One").string()}}}},
                                     [&](Reply r) { replied.set_value(std::move(r)); });
  });
  // invoke_handler must return within two seconds while the lock is still held. The lock is
  // released before get, so a call that did block still ends and the test cannot hang.
  const bool returned = calling.wait_for(std::chrono::seconds(2)) == std::future_status::ready;
  other_install.unlock();
  EXPECT_TRUE(returned) << "the call waited for the other installation";
  EXPECT_TRUE(calling.get());

  // Once the lock is free, the worker must finish the install and deliver its reply.
  std::future<Reply> reply = replied.get_future();
  ASSERT_EQ(reply.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  Reply r = reply.get();
  EXPECT_EQ(r.value["success"], true) << r.value.dump();
  EXPECT_TRUE(fs::exists(game() / "mods" / "One" / "manifest.json"));
}

}  // namespace
}  // namespace aslt
