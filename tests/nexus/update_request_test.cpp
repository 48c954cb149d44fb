// nexus_request_update: the files page handed to the browser, the pending request and its event.
#include "nexus/update_request.h"

#include <gtest/gtest.h>

#include "fakes/call_command.h"
#include "fakes/fake_game_platform.h"
#include "fakes/fake_platform.h"
#include "fakes/steam_fixture.h"
#include "nexus/commands.h"
#include "nexus/download_registry.h"
#include "platform/platform.h"

namespace aslt {
namespace {

using fakes::write_text;

// Calls nexus_request_update through the command table, with a fake opener and fake spawner
// standing in for the browser.
class UpdateRequestTest : public ::testing::Test {
 protected:
  Reply request(const std::string& key) {
    // The only argument is the instanceKey of the mod to update.
    return fakes::call_command(table, "nexus_request_update", {{"instanceKey", key}}, ctx);
  }
  fakes::SteamFixture fx;
  // Base of the files-page addresses; nothing is fetched from it, and the address is only handed
  // to the opener or the spawner.
  fakes::ScopedEnv site{"ASLTMM_NEXUS_SITE_BASE", "http://127.0.0.1:9"};
  // BROWSER is unset by default, so the spawner fallback runs only where a test names a browser.
  fakes::ScopedEnv browser{"BROWSER", std::nullopt};
  fakes::FakeOpener opener;
  fakes::FakeSpawner spawner;
  Platform platform{nullptr, &opener, nullptr, nullptr, &spawner};
  AppState state;
  fakes::FakeEvents events;
  CommandContext ctx{&state, &platform, &events, nullptr};
  std::vector<Command> table = nexus_commands({});
};

TEST_F(UpdateRequestTest, OpensTheFilesPageWithOrWithoutTheLatestFile) {
  state.game_path = fx.game_path();
  fs::path plain = fx.folder_mod(fx.mods, "Plain", "p", "Plain");
  write_text(plain / ".asltmm.nexus", R"({"domain":"ashenlattice","modId":47})");
  fs::path cached = fx.folder_mod(fx.mods, "Cached", "c", "Cached");
  write_text(cached / ".asltmm.nexus",
             R"({"domain":"ashenlattice","modId":48,"cache":{"fetchedAt":"1","latestFileId":120}})");

  // Mod 47 has no cache, so its address has no file_id; for mod 48 the cached latestFileId of 120
  // is added as file_id=120.
  ASSERT_TRUE(request(plain.string()).resolved);
  ASSERT_TRUE(request(cached.string()).resolved);
  // The page is opened and the event sent on every request, but only one pending request stays for
  // 48.
  ASSERT_TRUE(request(cached.string()).resolved);  // twice: the newer request replaces the older

  const std::string base = "http://127.0.0.1:9/ashenlattice/mods/";
  EXPECT_EQ(opener.opened, (std::vector<std::string>{base + "47?tab=files&nmm=1",
                                                     base + "48?tab=files&file_id=120&nmm=1",
                                                     base + "48?tab=files&file_id=120&nmm=1"}));
  ASSERT_EQ(events.sent().size(), 3u);
  EXPECT_EQ(events.sent()[0].event, "nexus://update-waiting");
  EXPECT_EQ(events.sent()[0].payload, (ojson{{"instanceKey", plain.string()}, {"modId", 47}, {"domain", "ashenlattice"},
                                              {"url", base + "47?tab=files&nmm=1"}}));
  std::optional<PendingRequest> taken = take_pending_request("ashenlattice", 48);
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->instance_key, cached.string());
  // Taking a pending request removes it.
  EXPECT_FALSE(take_pending_request("ashenlattice", 48));
  EXPECT_TRUE(take_pending_request("ashenlattice", 47));
  // The opener succeeded each time, so no browser was spawned.
  EXPECT_TRUE(spawner.started.empty());
}

TEST_F(UpdateRequestTest, WhenTheDefaultHandlerFailsBrowserGetsTheAddressAlone) {
  state.game_path = fx.game_path();
  fs::path mod = fx.folder_mod(fx.mods, "Plain", "p", "Plain");
  write_text(mod / ".asltmm.nexus", R"({"domain":"ashenlattice","modId":47})");
  opener.fail_with = "no handler";
  fs::path program = fx.home / "bin" / "my-browser";
  write_text(program, "#!/bin/sh\n");
  fs::permissions(program, fs::perms::owner_all);
  // PATH lists an empty folder first, so the program is found in the second.
  fakes::ScopedEnv path{"PATH", (fx.home / "empty").string() + ":" + (fx.home / "bin").string()};
  fakes::ScopedEnv named{"BROWSER", "my-browser"};

  // The default opener fails, so the program BROWSER names is found on PATH and started with the
  // address as its only argument.
  EXPECT_TRUE(request(mod.string()).resolved);
  ASSERT_EQ(spawner.started.size(), 1u);
  EXPECT_EQ(spawner.started[0].program, program);
  // The pending request is taken afterwards so it is not left for later tests.
  EXPECT_EQ(spawner.started[0].args, std::vector<std::string>{"http://127.0.0.1:9/ashenlattice/mods/47?tab=files&nmm=1"});
  (void)take_pending_request("ashenlattice", 47);
}

TEST_F(UpdateRequestTest, Refusals) {
  // Without a game path the request is refused before the key is looked up.
  EXPECT_EQ(request("/x").value, "未设置游戏路径");
  state.game_path = fx.game_path();
  EXPECT_EQ(request("/x").value, "找不到 mod: /x");
  fs::path unbound = fx.folder_mod(fx.mods, "Unbound", "u", "Unbound");
  EXPECT_EQ(request(unbound.string()).value, "该 mod 尚未关联到 Nexus");
  fs::path item = fx.workshop_item(fx.workshop, "900", "w", "Workshop");
  write_text(item / ".asltmm.nexus", R"({"domain":"ashenlattice","modId":47})");
  // A bound Workshop item is refused as well.
  EXPECT_EQ(request(item.string()).value, "创意工坊 mod 请在 Steam 中更新");
  // No refusal opens a page, sends an event or leaves a pending request.
  EXPECT_TRUE(opener.opened.empty());
  EXPECT_TRUE(events.sent().empty());
  EXPECT_FALSE(take_pending_request("ashenlattice", 47));
}

}  // namespace
}  // namespace aslt
