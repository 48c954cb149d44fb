// The commands of links and downloads through the program's command table.
#include "nexus/nxm_commands.h"

#include <gtest/gtest.h>

#include "fakes/call_command.h"
#include "fakes/fake_platform.h"
#include "fakes/temp_home.h"
#include "fakes/temp_tree.h"
#include "nexus/download_registry.h"
#include "nexus/nxm_registration.h"

namespace aslt {
namespace {

Reply call(const std::string& name, const json& args, fakes::FakeEvents* events = nullptr) {
  CommandContext ctx{nullptr, nullptr, events, nullptr};
  return fakes::call_command(name, args, ctx);
}

const char* const kSteering[] = {"nexus_cancel_pending", "nexus_pause_download", "nexus_resume_download",
                                 "nexus_cancel_download"};

TEST(NxmCommands, KeysWithoutAJobChangeNothing) {
  for (const char* name : kSteering) {
    SCOPED_TRACE(name);
    Reply r = call(name, {{"instanceKey", "/no/such/job"}});
    EXPECT_TRUE(r.resolved);
    EXPECT_EQ(r.value, nullptr);
  }
  EXPECT_FALSE(active_downloads().find("/no/such/job"));
  Reply retry = call("nexus_retry_download", {{"instanceKey", "/no/such/job"}});
  EXPECT_FALSE(retry.resolved);
  EXPECT_EQ(retry.value, "找不到可重试的下载，请重新从 Nexus 触发");
}

TEST(NxmCommands, PauseResumeAndCancelReachTheKeysJob) {
  const std::string key = "/mods/Steered";
  DownloadFlagsClaim job(active_downloads(), key);
  ASSERT_TRUE(job.flags());
  call("nexus_pause_download", {{"instanceKey", key}});
  EXPECT_TRUE(job.flags()->pause);
  call("nexus_resume_download", {{"instanceKey", key}});
  EXPECT_FALSE(job.flags()->pause);

  // Cancelling a download also drops the copy's update request.
  register_pending_request({key, "steertest", 11, std::chrono::system_clock::now()});
  call("nexus_cancel_download", {{"instanceKey", key}});
  EXPECT_TRUE(job.flags()->cancel);
  EXPECT_FALSE(take_pending_request("steertest", 11));
}

TEST(NxmCommands, WithdrawingAnUpdateRequestAlsoCancelsItsJob) {
  const std::string key = "/mods/Withdrawn";
  register_pending_request({key, "withdrawtest", 12, std::chrono::system_clock::now()});
  register_pending_request({"/mods/Other", "withdrawtest", 12, std::chrono::system_clock::now()});
  DownloadFlagsClaim job(active_downloads(), key);
  call("nexus_cancel_pending", {{"instanceKey", key}});
  EXPECT_TRUE(job.flags()->cancel);
  std::optional<PendingRequest> left = take_pending_request("withdrawtest", 12);
  ASSERT_TRUE(left);
  EXPECT_EQ(left->instance_key, "/mods/Other");
}

TEST(NxmCommands, ARetryTakesTheStoredJobOnce) {
  remember_retry_job("/mods/Failed", NxmLink{"d", 1, 2, "k", std::nullopt});
  EXPECT_TRUE(call("nexus_retry_download", {{"instanceKey", "/mods/Failed"}}).resolved);
  Reply again = call("nexus_retry_download", {{"instanceKey", "/mods/Failed"}});
  EXPECT_FALSE(again.resolved);
  EXPECT_EQ(again.value, "找不到可重试的下载，请重新从 Nexus 触发");
}

TEST(NxmCommands, APastedLink) {
  // The good link's job runs on a worker and reports there (it has no key), so its sink lives on after the test.
  static fakes::FakeEvents* const job_events = new fakes::FakeEvents;
  Reply good = call("nexus_dispatch_nxm", {{"url", " \tnxm://ashenlattice/mods/1/files/2?key=K "}}, job_events);
  EXPECT_TRUE(good.resolved);
  EXPECT_EQ(good.value, nullptr);

  fakes::FakeEvents events;

  // It passes the prefix test but not the parse: the event tells, the reply does not.
  Reply bad = call("nexus_dispatch_nxm", {{"url", "nxm://ashenlattice/mods/one/files/2?key=K"}}, &events);
  EXPECT_TRUE(bad.resolved);
  auto sent = events.sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].payload, ojson({{"error", "无法解析 NXM 链接: nxm://ashenlattice/mods/one/files/2"}}));

  // A scheme in capitals passes the prefix test (scheme names are case-insensitive).
  events.clear();
  EXPECT_TRUE(call("nexus_dispatch_nxm", {{"url", " NXM://ashenlattice/mods/x/files/2"}}, &events).resolved);
  ASSERT_EQ(events.sent().size(), 1u);
  EXPECT_EQ(events.sent()[0].payload, ojson({{"error", "无法解析 NXM 链接: NXM://ashenlattice/mods/x/files/2"}}));

  for (const char* other : {"https://www.nexusmods.com/x", "nxm:/ashenlattice/mods/1/files/2", ""}) {
    Reply refused = call("nexus_dispatch_nxm", {{"url", other}}, &events);
    EXPECT_FALSE(refused.resolved) << other;
    EXPECT_EQ(refused.value, "链接必须以 nxm:// 开头");
  }
}

TEST(NxmCommands, RegistrationWrittenAndReadBack) {
  fakes::TempHome home;
  fakes::ScopedEnv desktops("XDG_CURRENT_DESKTOP", std::nullopt);
  Reply before = call("nexus_check_nxm_registration", json::object());
  ASSERT_TRUE(before.resolved);
  EXPECT_EQ(before.value.dump(), R"({"registered":false,"command":null,"points_to_self":false})");

  ASSERT_TRUE(call("nexus_reregister_nxm", json::object()).resolved);
  Reply after = call("nexus_check_nxm_registration", json::object());
  const std::string exe = current_executable()->string();
  EXPECT_EQ(after.value, ojson({{"registered", true}, {"command", exe + " %u"}, {"points_to_self", true}}));

  // A config folder that cannot be made.
  fakes::ScopedEnv config("XDG_CONFIG_HOME", (home.home() / "file").string());
  fakes::write_text(home.home() / "file", "");
  Reply failed = call("nexus_reregister_nxm", json::object());
  EXPECT_FALSE(failed.resolved);
  EXPECT_TRUE(failed.value.get<std::string>().starts_with("注册 nxm:// 失败: ")) << failed.value;
}

// The scheme stays the player's choice: a start takes it only when it is free or this program's, and leaves it to
// another program (Settings can take it from there).
TEST(NxmCommands, AStartLeavesTheSchemeToAnotherProgram) {
  fakes::TempHome home;
  fakes::ScopedEnv desktops("XDG_CURRENT_DESKTOP", std::nullopt);
  fakes::ScopedEnv data_dirs("XDG_DATA_DIRS", (home.home() / "share").string());
  fakes::ScopedEnv config_dirs("XDG_CONFIG_DIRS", (home.home() / "etc").string());
  const std::filesystem::path applications = home.data_home() / "applications";
  const std::filesystem::path mimeapps = home.home() / ".config" / "mimeapps.list";
  const std::string self = current_executable()->string() + " %u";
  const DeepLinks links = nexus_deep_links();

  SchemeClaim free = links.claim_scheme();
  EXPECT_TRUE(free.written.ok()) << free.written.error();
  EXPECT_FALSE(free.held_by);
  EXPECT_EQ(call("nexus_check_nxm_registration", json::object()).value["command"], self);

  // This program's entry naming an older place of it (the desktop cannot start that any more): taken again.
  fakes::write_text(applications / kDesktopEntryId,
                    "[Desktop Entry]\nType=Application\nName=ASLT Mod Manager\nExec=\"/old/place/asltmm\" %u\n");
  EXPECT_FALSE(call("nexus_check_nxm_registration", json::object()).value["registered"].get<bool>());
  EXPECT_FALSE(links.claim_scheme().held_by);
  EXPECT_EQ(call("nexus_check_nxm_registration", json::object()).value["command"], self);

  // Another program is the default: left as it is, to the byte.
  fakes::write_text(applications / "other-manager.desktop",
                    "[Desktop Entry]\nType=Application\nName=Other\nExec=sh -c true %u\n");
  const std::string chosen = "[Default Applications]\nx-scheme-handler/nxm=other-manager.desktop;\ntext/html=b.desktop\n";
  fakes::write_text(mimeapps, chosen);
  SchemeClaim held = links.claim_scheme();
  EXPECT_EQ(held.held_by, "sh -c true %u");
  EXPECT_EQ(testing::read_text(mimeapps), chosen);
  Reply other = call("nexus_check_nxm_registration", json::object());
  EXPECT_EQ(other.value, ojson({{"registered", true}, {"command", "sh -c true %u"}, {"points_to_self", false}}));

  // Taking it from Settings.
  ASSERT_TRUE(call("nexus_reregister_nxm", json::object()).resolved);
  EXPECT_EQ(call("nexus_check_nxm_registration", json::object()).value["points_to_self"], true);
  EXPECT_EQ(testing::read_text(mimeapps),
            "[Default Applications]\nx-scheme-handler/nxm=com.aslt.mod-manager.desktop;\ntext/html=b.desktop\n");
}

}  // namespace
}  // namespace aslt
