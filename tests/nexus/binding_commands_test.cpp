// Binding, refreshing, the update check and the automatic match, against the fake server with a fixture game.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <memory>
#include <thread>

#include "fakes/call_command.h"
#include "fakes/fake_credential_store.h"
#include "fakes/fake_nexus_server.h"
#include "fakes/fake_platform.h"
#include "fakes/steam_fixture.h"
#include "nexus/binding.h"
#include "nexus/binding_commands.h"
#include "nexus/commands.h"
#include "nexus/file_digest.h"
#include "nexus/rate_limit.h"
#include "nexus/scan_step.h"
#include "nexus/update_check_guard.h"
#include "platform/platform.h"
#include "util/files.h"

namespace aslt {
namespace {

using fakes::FakeHttpReply;
using fakes::FakeNexusServer;
using fakes::FakeSearchAnswer;
using fakes::read_text;
using fakes::write_text;

// The one key the fake server accepts and the key the credential store hands out by default. Tests
// that clear or change store.key exercise the missing-key and refused-key paths.
constexpr const char* kKey = "KEY-binding-90c4d2";
// The exact text expected when the server answers a request with HTTP 401. It is compared whole,
// so it must match the commands' wording character for character.
constexpr const char* kKeyRefused = "Nexus 拒绝了 API Key（HTTP 401），请到设置页检查";

// Collects the keys in iteration order. Tests compare the result with fixed lists, so they check
// field order as well as which fields are present, e.g. {"ok", "binding", "error"} for a bind
// reply.
std::vector<std::string> keys_of(const ojson& object) {
  std::vector<std::string> out;
  for (auto it = object.begin(); it != object.end(); ++it) out.push_back(it.key());
  return out;
}

// Whether the text is the rate-limit text of a moment between the two.
bool says_retry_between(const std::string& text, SysSeconds from, SysSeconds to) {
  // Steps one second at a time over the closed range [from, to]. A call that took 3 seconds yields
  // 4 candidate moments. The command derives its retry moment from the clock during the call, so
  // the exact second can't be known in advance.
  for (SysSeconds t = from; t <= to; t += std::chrono::seconds(1))
    if (text == rate_limited_text(t)) return true;
  return false;
}

// Builds one per-mod entry of a refresh-all reply, with fields in the order the command emits
// them. Tests compare dump() strings, so order and values must both match.
ojson item(const std::string& instance_key, bool ok, bool update, const ojson& error) {
  return ojson{{"instanceKey", instance_key}, {"ok", ok}, {"updateAvailable", update}, {"error", error}};
}

// Each test gets a fresh fixture game, fake server, credential store and event sink. The command
// table is built on the seams below, so pauses, sidecar writes and log lines are all observed
// here.
class BindingCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Server and store agree on the key, so calls succeed unless a test changes one of the two.
    server->set_accepted_key(kKey);
    store.key = kKey;
    state.game_path = fx.game_path();
    // The context holds pointers to members of this fixture, so they live as long as every call
    // made through it.
    ctx.state = &state;
    ctx.platform = &platform;
    ctx.events = &events;
    server->add_mod("ashenlattice", 47, FakeNexusServer::sample_mod(47, "Lattice Tweaks", "1.2"));
    // Mod 47 has two files. Number 120 (version 1.2, later timestamp) is the one the tests expect
    // as the latest, not 100.
    server->set_files("ashenlattice", 47,
                      FakeNexusServer::files_reply({FakeNexusServer::sample_file(100, "Old", "1.0", 1600000000),
                                                    FakeNexusServer::sample_file(120, "New", "1.2", 1700000000)}));
    // Mod 48 is registered with mod info but no set_files call. Gamma binds to it in the refresh
    // tests.
    server->add_mod("ashenlattice", 48, FakeNexusServer::sample_mod(48, "Solo Helper", "2.0"));
    // A mod under a second domain, used to show that a domain given by the caller is used as
    // given.
    server->add_mod("otherdomain", 5, FakeNexusServer::sample_mod(5, "Elsewhere", "9"));
  }

  // A folder mod in mods/ with its manifest version; returns its instanceKey.
  std::string folder_mod(const std::string& name, const std::optional<std::string>& version,
                         const std::map<std::string, std::string>& files = {}) {
    // With no version, the manifest carries no version field. That is how the list test builds a
    // mod with nothing to compare against.
    json extra = version ? json{{"version", *version}} : json::object();
    fs::path dir = fx.mods / name;
    write_text(dir / "manifest.json", fakes::manifest_text(name.substr(0, 3), name, extra));
    for (const auto& [file, content] : files) write_text(dir / file, content);
    // The folder path itself is the instanceKey the commands look up, compared as an exact string.
    return dir.string();
  }
  // Writes the sidecar directly, bypassing the commands, so tests can plant any binding, including
  // damaged JSON.
  static void sidecar(const std::string& folder_key, const std::string& text) {
    write_text(fs::path(folder_key) / ".asltmm.nexus", text);
  }
  // Parses the sidecar as it stands on disk. Parsing throws on invalid JSON, so use it only where
  // a valid write is expected.
  static ojson sidecar_json(const std::string& folder_key) {
    return ojson::parse(read_text(fs::path(folder_key) / ".asltmm.nexus"));
  }

  // Every call goes through the same table and context. Anything the commands keep between calls,
  // such as a rate-limit deadline, carries over within one test.
  Reply call(const std::string& name, const json& args = json::object()) {
    return fakes::call_command(table, name, args, ctx);
  }
  // Request paths in the order the server received them, used to check which endpoints were hit
  // and how many times.
  std::vector<std::string> paths_requested() {
    std::vector<std::string> out;
    for (const auto& r : server->requests()) out.push_back(r.path);
    return out;
  }

  fakes::SteamFixture fx;
  // Held by unique_ptr so a test can destroy it to go offline. base_url() is read on the next
  // line, during construction, while it still exists.
  std::unique_ptr<FakeNexusServer> server = std::make_unique<FakeNexusServer>();
  // Points the commands at the fake server. It is declared after server so that server->base_url()
  // is ready when this member is built.
  fakes::ScopedEnv api{"ASLTMM_NEXUS_API_BASE", server->base_url()};
  fakes::FakeCredentialStore store;
  // Only the credential store is given to the platform; commands read the API key from store.key.
  Platform platform{nullptr, nullptr, &store};
  AppState state;
  fakes::FakeEvents events;
  CommandContext ctx;

  // Every pause the commands ask for, in order. Tests count them (one 250 ms pause per mod asked)
  // instead of really sleeping.
  std::vector<std::chrono::milliseconds> pauses;
  // Runs after each pause is recorded. This lets a test change files or start threads at a known
  // point in the middle of a run.
  std::function<void()> on_pause;
  // Matched against path.string(), so it must be built the same way, as (fs::path(key) /
  // ".asltmm.nexus").string().
  std::optional<std::string> fail_writes_of;  // a sidecar path whose write fails
  std::vector<std::string> log;
  // Three seams: a pause recorder, a sidecar writer that fails for one path with a disk-full
  // message and otherwise writes for real, and a log sink.
  NexusSeams seams{[this](std::chrono::milliseconds d) {
                     pauses.push_back(d);
                     if (on_pause) on_pause();
                   },
                   [this](const fs::path& path, const NexusBindingFile& binding) -> Status {
                     // This message appears in replies after the sidecar write-failure prefix, as
                     // several tests check.
                     if (fail_writes_of && path.string() == *fail_writes_of) return make_error("No space left on device");
                     return write_binding_file(path, binding);
                   },
                   [this](const std::string& line) { log.push_back(line); }};
  // Built after seams because members initialize in declaration order. The scan step
  // attach_nexus_binding is what reads bindings into scanned mods.
  std::vector<Command> table = nexus_commands({attach_nexus_binding}, seams);
};

TEST_F(BindingCommandsTest, EveryCommandNeedsTheGameAndTheMod) {
  const std::string key = folder_mod("Alpha", "1.0");
  const std::pair<const char*, json> calls[] = {
      {"nexus_bind_mod", {{"instanceKey", key}, {"modId", 47}}},
      {"nexus_unbind_mod", {{"instanceKey", key}}},
      {"nexus_refresh_one", {{"instanceKey", key}}},
      {"nexus_auto_bind", {{"instanceKey", key}}},
      {"nexus_refresh_all", json::object()},
      {"nexus_list_updatable", json::object()},
  };
  // With no game path, every command refuses with the same text, including the two that take no
  // instanceKey.
  state.game_path.reset();
  for (const auto& [name, args] : calls) EXPECT_EQ(call(name, args).value, "未设置游戏路径") << name;
  state.game_path = fx.game_path();
  for (const auto& [name, args] : calls) {
    // The whole-game commands take no instanceKey and are skipped for the lookup check.
    if (!args.contains("instanceKey")) continue;
    json other = args;
    // A trailing slash names the same folder on disk but not the same string. The lookup is by
    // exact key, so it fails.
    other["instanceKey"] = key + "/";
    Reply r = call(name, other);
    EXPECT_FALSE(r.resolved);
    EXPECT_EQ(r.value, "找不到 mod: " + key + "/") << name;
  }
  // Neither kind of refusal reaches the server or emits a progress event.
  EXPECT_TRUE(server->requests().empty());
  EXPECT_TRUE(events.sent().empty());
}

TEST_F(BindingCommandsTest, BindFetchesPageDataWhereItCan) {
  const std::string alpha = folder_mod("Alpha", "1.0");
  // An empty domain falls back to the default domain "ashenlattice".
  Reply r = call("nexus_bind_mod", {{"instanceKey", alpha}, {"modId", 47}, {"domain", ""}});
  ASSERT_TRUE(r.resolved) << r.value.dump();
  EXPECT_EQ(keys_of(r.value), (std::vector<std::string>{"ok", "binding", "error"}));
  EXPECT_EQ(r.value["ok"], true);
  EXPECT_TRUE(r.value["error"].is_null());
  const ojson& b = r.value["binding"];
  EXPECT_EQ(b["domain"], "ashenlattice");
  EXPECT_EQ(b["modId"], 47);
  // boundAt is a seconds count stored as a string, later than this fixed moment, so it comes from
  // the current clock.
  EXPECT_GT(std::stoll(b["boundAt"].get<std::string>()), 1700000000);
  EXPECT_EQ(b["cache"]["name"], "Lattice Tweaks");
  EXPECT_EQ(b["cache"]["latestFileId"], 120);
  EXPECT_EQ(b["cache"]["latestVersion"], "1.2");
  EXPECT_EQ(sidecar_json(alpha), b);
  // Exactly two requests, in this order: the mod info, then the file list from which the latest
  // file 120 is taken.
  EXPECT_EQ(paths_requested(), (std::vector<std::string>{"/v1/games/ashenlattice/mods/47.json",
                                                         "/v1/games/ashenlattice/mods/47/files.json"}));

  // A given domain is used as it is; a mod the API does not know is bound without page data.
  Reply other = call("nexus_bind_mod", {{"instanceKey", alpha}, {"modId", 5}, {"domain", "otherdomain"}});
  EXPECT_EQ(other.value["binding"]["domain"], "otherdomain");
  EXPECT_EQ(other.value["binding"]["cache"]["name"], "Elsewhere");
  // A null domain is treated like a missing one. Mod 999 is unknown to the server, yet the bind
  // resolves, just without a cache.
  Reply unknown = call("nexus_bind_mod", {{"instanceKey", alpha}, {"modId", 999}, {"domain", nullptr}});
  ASSERT_TRUE(unknown.resolved);
  EXPECT_FALSE(unknown.value["binding"].contains("cache"));

  // Without a key nothing is requested, and the binding is still written.
  store.key.reset();
  size_t before = server->requests().size();
  Reply no_key = call("nexus_bind_mod", {{"instanceKey", alpha}, {"modId", 48}});
  ASSERT_TRUE(no_key.resolved) << no_key.value.dump();
  // With no page data, the binding has only these three fields, in this order.
  EXPECT_EQ(keys_of(no_key.value["binding"]), (std::vector<std::string>{"domain", "modId", "boundAt"}));
  EXPECT_EQ(sidecar_json(alpha)["modId"], 48);
  EXPECT_EQ(server->requests().size(), before);
}

TEST_F(BindingCommandsTest, BindingAgainDropsTheInstalledFile) {
  const std::string alpha = folder_mod("Alpha", "1.0");
  // An earlier binding records an installed file and file id.
  sidecar(alpha, R"({"domain":"ashenlattice","modId":47,"boundAt":"5","fileId":120,"installedFileName":"New.zip"})");
  Reply r = call("nexus_bind_mod", {{"instanceKey", alpha}, {"modId", 47}});
  ASSERT_TRUE(r.resolved);
  // Binding again, even to the same mod, writes a fresh binding: fileId and installedFileName are
  // gone and a cache is added.
  EXPECT_EQ(keys_of(sidecar_json(alpha)), (std::vector<std::string>{"domain", "modId", "boundAt", "cache"}));

  // When the write fails, the bind is rejected with the write-failure text instead of reporting a
  // binding.
  fail_writes_of = (fs::path(alpha) / ".asltmm.nexus").string();
  EXPECT_EQ(call("nexus_bind_mod", {{"instanceKey", alpha}, {"modId", 47}}).value,
            "写入 sidecar 失败: No space left on device");
}

TEST_F(BindingCommandsTest, RefreshOneChangesOnlyThePageData) {
  const std::string alpha = folder_mod("Alpha", "1.0");
  // With no sidecar, refresh is rejected rather than creating a binding.
  EXPECT_EQ(call("nexus_refresh_one", {{"instanceKey", alpha}}).value, "该 mod 尚未关联到 Nexus");
  sidecar(alpha, R"({"domain":"ashenlattice","modId":47,"boundAt":"123","cache":{"fetchedAt":"1","name":"Stale"},)"
                 R"("fileId":100,"installedFileName":"Old.zip"})");
  Reply r = call("nexus_refresh_one", {{"instanceKey", alpha}});
  ASSERT_TRUE(r.resolved) << r.value.dump();
  EXPECT_EQ(keys_of(r.value), (std::vector<std::string>{"ok", "binding", "updateAvailable", "error"}));
  EXPECT_EQ(r.value["updateAvailable"], true);  // file 100 installed, 120 the latest
  const ojson& b = r.value["binding"];
  // Only the cache is replaced. boundAt, fileId and installedFileName come through unchanged.
  EXPECT_EQ(b["boundAt"], "123");
  EXPECT_EQ(b["fileId"], 100);
  EXPECT_EQ(b["installedFileName"], "Old.zip");
  EXPECT_EQ(b["cache"]["name"], "Lattice Tweaks");
  EXPECT_EQ(sidecar_json(alpha), b);

  // Its failures reject, and the sidecar stays as it was.
  const std::string written = read_text(fs::path(alpha) / ".asltmm.nexus");
  fail_writes_of = (fs::path(alpha) / ".asltmm.nexus").string();
  EXPECT_EQ(call("nexus_refresh_one", {{"instanceKey", alpha}}).value, "写入 sidecar 失败: No space left on device");
  fail_writes_of.reset();
  // Mod 404 has no entry on the fake server, so the server's HTTP 404 becomes the rejection text.
  sidecar(alpha, R"({"domain":"ashenlattice","modId":404})");
  EXPECT_EQ(call("nexus_refresh_one", {{"instanceKey", alpha}}).value, "Nexus API HTTP 404");
  store.key.reset();
  EXPECT_EQ(call("nexus_refresh_one", {{"instanceKey", alpha}}).value, "尚未配置 Nexus API Key（请到设置页粘贴）");
  // After the 404 and missing-key failures, the file still holds exactly what was written before
  // them, byte for byte.
  EXPECT_EQ(read_text(fs::path(alpha) / ".asltmm.nexus"), R"({"domain":"ashenlattice","modId":404})");
}

TEST_F(BindingCommandsTest, UnbindRemovesTheSidecar) {
  const std::string alpha = folder_mod("Alpha", "1.0");
  // Unbinding a mod that has no binding resolves with null rather than an error.
  Reply none = call("nexus_unbind_mod", {{"instanceKey", alpha}});
  EXPECT_TRUE(none.resolved);
  EXPECT_TRUE(none.value.is_null());
  sidecar(alpha, R"({"domain":"ashenlattice","modId":47})");
  EXPECT_TRUE(call("nexus_unbind_mod", {{"instanceKey", alpha}}).resolved);
  EXPECT_FALSE(fs::exists(fs::path(alpha) / ".asltmm.nexus"));
  // A legacy sidecar is moved by the scan first, so it goes as well.
  write_text(fs::path(alpha) / "nexus.json", R"({"domain":"ashenlattice","modId":47})");
  EXPECT_TRUE(call("nexus_unbind_mod", {{"instanceKey", alpha}}).resolved);
  // After the scan moves the legacy file, neither name is left in the folder.
  EXPECT_FALSE(fs::exists(fs::path(alpha) / "nexus.json"));
  EXPECT_FALSE(fs::exists(fs::path(alpha) / ".asltmm.nexus"));
}

TEST_F(BindingCommandsTest, NamesThatAreNotUtf8AreBoundBesideTheirOwnFiles) {
  // The page knows these mods by lossy text: a folder, and a single-file mod hashed by its library.
  const fs::path cafe = fx.mods / "Caf\xE9";
  write_text(cafe / "manifest.json", fakes::manifest_text("caf", "Cafe"));
  // The page sees only the lossy form. The command must map this key back to the real folder on
  // disk.
  const std::string cafe_key = lossy_utf8(cafe.string());
  Reply bound = call("nexus_bind_mod", {{"instanceKey", cafe_key}, {"modId", 47}});
  ASSERT_TRUE(bound.resolved) << bound.value.dump();
  // The sidecar is written beside the real folder, not at a path spelled with the lossy text.
  EXPECT_EQ(ojson::parse(read_text(cafe / ".asltmm.nexus")), bound.value["binding"]);
  EXPECT_TRUE(call("nexus_unbind_mod", {{"instanceKey", cafe_key}}).resolved);
  EXPECT_FALSE(fs::exists(cafe / ".asltmm.nexus"));

  const std::string content = "the library of Solo";
  // A single-file mod: a .json manifest beside a .dll with the same stem.
  write_text(fx.mods / "Solo\xE9.json", fakes::manifest_text("sol", "Solo"));
  write_text(fx.mods / "Solo\xE9.dll", content);
  // The MD5 result for the dll's content names mod 48 with file id 7.
  server->add_md5("ashenlattice", md5_hex(content),
                  FakeNexusServer::md5_results(FakeNexusServer::sample_mod(48, "Solo Helper", "2.0"), 7, md5_hex(content)));
  Reply matched = call("nexus_auto_bind", {{"instanceKey", lossy_utf8((fx.mods / "Solo\xE9.json").string())}});
  ASSERT_TRUE(matched.resolved) << matched.value.dump();
  EXPECT_EQ(matched.value["matchedModId"], 48);
  // A single-file mod keeps its binding in "<stem>.nexus.meta" beside the manifest, not in
  // .asltmm.nexus.
  EXPECT_EQ(ojson::parse(read_text(fx.mods / "Solo\xE9.nexus.meta")), matched.value["binding"]);
}

TEST_F(BindingCommandsTest, RefreshAllWithoutBoundModsOrWithoutKey) {
  folder_mod("Alpha", "1.0");
  // With nothing bound, the reply is an empty array and the only event is one done event with
  // count 0. No pause is taken.
  Reply none = call("nexus_refresh_all");
  ASSERT_TRUE(none.resolved) << none.value.dump();
  EXPECT_EQ(none.value, ojson::array());
  std::vector<fakes::FakeEvents::Sent> sent = events.sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].event, "nexus://progress-done");
  EXPECT_EQ(sent[0].payload, 0);
  EXPECT_TRUE(pauses.empty());

  // The key is checked before the loop, bound mods or not.
  sidecar(fx.mods / "Alpha", R"({"domain":"ashenlattice","modId":47})");
  // Two bad keys: none at all, and "a b", whose second character (counting from 1) is the space
  // named in the expected text.
  for (const std::optional<std::string>& key : {std::optional<std::string>(), std::optional<std::string>("a b")}) {
    store.key = key;
    Reply r = call("nexus_refresh_all");
    EXPECT_FALSE(r.resolved);
    EXPECT_EQ(r.value, key ? "API Key 第 2 个字符是空白字符，请检查是否多复制了空格或换行"
                           : "尚未配置 Nexus API Key（请到设置页粘贴）");
  }
  // Still only the first done event: a refused check sends no progress or done events.
  EXPECT_EQ(events.sent().size(), 1u);
  EXPECT_TRUE(server->requests().empty());
}

TEST_F(BindingCommandsTest, RefreshAllGoesOnPastAFailingMod) {
  const std::string alpha = folder_mod("Alpha", "1.0");
  const std::string beta = folder_mod("Beta", "1.0");
  const std::string gamma = folder_mod("Gamma", "2.0");
  // An unbound mod is never asked about, counted or listed.
  folder_mod("Unbound", "1.0");
  // The sidecars are written in the order Gamma, Alpha, Beta, yet the results come back Alpha,
  // Beta, Gamma.
  sidecar(gamma, R"({"domain":"ashenlattice","modId":48,"boundAt":"7"})");
  sidecar(alpha, R"({"domain":"ashenlattice","modId":47,"boundAt":"5","fileId":120})");
  sidecar(beta, R"({"domain":"ashenlattice","modId":404})");

  Reply r = call("nexus_refresh_all");
  ASSERT_TRUE(r.resolved) << r.value.dump();
  // Alpha has file 120 installed, which is the latest, so no update. Beta's mod 404 fails. Gamma's
  // 2.0 matches mod 48's 2.0, so no update either.
  const ojson expected_items = ojson::array({item(alpha, true, false, nullptr),
                                              item(beta, false, false, "Nexus API HTTP 404"),
                                              item(gamma, true, false, nullptr)});
  EXPECT_EQ(r.value.dump(), expected_items.dump());
  std::vector<fakes::FakeEvents::Sent> sent = events.sent();
  ASSERT_EQ(sent.size(), 4u);
  const std::pair<std::string, std::string> expected[] = {{alpha, "Alpha"}, {beta, "Beta"}, {gamma, "Gamma"}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(sent[i].event, "nexus://progress");
    // Each progress payload has a 1-based position, the total of bound mods (3, not counting
    // Unbound), the key and the manifest name.
    const ojson payload{{"current", i + 1}, {"total", 3}, {"instanceKey", expected[i].first}, {"name", expected[i].second}};
    EXPECT_EQ(sent[i].payload.dump(), payload.dump());
  }
  EXPECT_EQ(sent[3].event, "nexus://progress-done");
  // The done payload is the number of bound mods the run covered.
  EXPECT_EQ(sent[3].payload, 3);
  // One 250 ms pause after each mod that was asked, the failing Beta and the last mod included.
  EXPECT_EQ(pauses, std::vector<std::chrono::milliseconds>(3, std::chrono::milliseconds(250)));
  // The page data was stored, the rest of each binding kept.
  ojson stored = sidecar_json(alpha);
  EXPECT_EQ(stored["boundAt"], "5");
  EXPECT_EQ(stored["fileId"], 120);
  EXPECT_EQ(stored["cache"]["latestFileId"], 120);
  EXPECT_EQ(sidecar_json(gamma)["cache"]["name"], "Solo Helper");
  // A mod that failed keeps its sidecar exactly as it was.
  EXPECT_EQ(read_text(fs::path(beta) / ".asltmm.nexus"), R"({"domain":"ashenlattice","modId":404})");
}

TEST_F(BindingCommandsTest, RefreshAllReportsSidecarsItCannotReadOrWrite) {
  const std::string alpha = folder_mod("Alpha", "1.0");
  const std::string beta = folder_mod("Beta", "1.0");
  const std::string gamma = folder_mod("Gamma", "1.0");
  for (const std::string& k : {alpha, beta, gamma}) sidecar(k, R"({"domain":"ashenlattice","modId":47})");
  // Beta's sidecar is damaged while Alpha is refreshed; Gamma's cannot be written.
  on_pause = [&] {
    // The first pause comes right after Alpha, before Beta's sidecar is read. This shows each
    // sidecar is read just before its own mod is checked, not all up front.
    if (pauses.size() == 1) sidecar(beta, "{damaged");
  };
  // Gamma's requests succeed, but storing its page data fails and is reported on Gamma's entry
  // alone.
  fail_writes_of = (fs::path(gamma) / ".asltmm.nexus").string();
  Reply r = call("nexus_refresh_all");
  ASSERT_TRUE(r.resolved) << r.value.dump();
  ASSERT_EQ(r.value.size(), 3u);
  EXPECT_EQ(r.value[0]["ok"], true);
  EXPECT_EQ(r.value[0]["updateAvailable"], true);  // 1.0 installed, 1.2 on the site
  EXPECT_EQ(r.value[1].dump(), item(beta, false, false, "sidecar 读取失败").dump());
  EXPECT_EQ(r.value[2].dump(), item(gamma, false, false, "写入 sidecar 失败: No space left on device").dump());
  // The two pauses follow Alpha and Gamma. Beta's unreadable sidecar meant no request, and so no
  // pause.
  EXPECT_EQ(pauses.size(), 2u) << "no pause after a sidecar that could not be read";
  // Three progress events and one done event, Beta included.
  EXPECT_EQ(events.sent().size(), 4u);
}

TEST_F(BindingCommandsTest, ListUpdatableReadsOnlyStoredData) {
  const std::string alpha = folder_mod("Alpha", "1.0");
  const std::string beta = folder_mod("Beta", std::nullopt);
  const std::string gamma = folder_mod("Gamma", "1.0");
  const std::string delta = folder_mod("Delta", "1.2");
  for (const std::string& k : {alpha, beta, gamma, delta}) sidecar(k, R"({"domain":"ashenlattice","modId":47})");
  // Gamma is rebound with fileId 120, the latest file.
  sidecar(gamma, R"({"domain":"ashenlattice","modId":47,"fileId":120})");
  // The refresh stores page data in every sidecar. The listing below works only from that stored
  // data.
  ASSERT_TRUE(call("nexus_refresh_all").resolved);
  // Destroying the server means any request during the listing could not be answered.
  server.reset();  // offline from here on

  Reply r = call("nexus_list_updatable");
  ASSERT_TRUE(r.resolved) << r.value.dump();
  // Beta has no version and no installed file; Gamma has the latest file; Delta the latest version.
  const ojson expected =
      ojson::array({ojson{{"instanceKey", alpha}, {"name", "Alpha"}, {"modId", 47}, {"domain", "ashenlattice"}}});
  EXPECT_EQ(r.value.dump(), expected.dump());
}

TEST_F(BindingCommandsTest, AutoBindBindsAMatchToTheDefaultDomain) {
  const std::string content = "the library of Alpha";
  // Alpha has a small dll and a 4096-byte .pck. The MD5 sent below is the dll's, not that of the
  // larger file.
  const std::string alpha = folder_mod("Alpha", "1.0", {{"Alpha.dll", content}, {"big.pck", std::string(4096, 'x')}});
  server->add_md5("ashenlattice", md5_hex(content),
                  FakeNexusServer::md5_results(FakeNexusServer::sample_mod(47, "Lattice Tweaks", "1.2"), 120,
                                               md5_hex(content)));
  // An old binding to another domain with an installed file. The match replaces it whole, so the
  // domain becomes "ashenlattice" and fileId is gone even though the MD5 result names file 120.
  sidecar(alpha, R"({"domain":"otherdomain","modId":5,"boundAt":"1","fileId":9,"installedFileName":"x.zip"})");

  Reply r = call("nexus_auto_bind", {{"instanceKey", alpha}});
  ASSERT_TRUE(r.resolved) << r.value.dump();
  // Field order of an auto-bind reply.
  EXPECT_EQ(keys_of(r.value), (std::vector<std::string>{"ok", "matchedModId", "binding", "candidates", "error"}));
  EXPECT_EQ(r.value["ok"], true);
  EXPECT_EQ(r.value["matchedModId"], 47);
  EXPECT_EQ(r.value["candidates"], ojson::array());
  EXPECT_TRUE(r.value["error"].is_null());
  EXPECT_EQ(r.value["binding"]["domain"], "ashenlattice");
  EXPECT_EQ(r.value["binding"]["cache"]["name"], "Lattice Tweaks");
  EXPECT_EQ(sidecar_json(alpha), r.value["binding"]);
  EXPECT_FALSE(sidecar_json(alpha).contains("fileId"));
  // The first request is the MD5 lookup under the default domain.
  EXPECT_EQ(paths_requested().front(), "/v1/games/ashenlattice/mods/md5_search/" + md5_hex(content) + ".json");

  fail_writes_of = (fs::path(alpha) / ".asltmm.nexus").string();
  EXPECT_EQ(call("nexus_auto_bind", {{"instanceKey", alpha}}).value, "写入 sidecar 失败: No space left on device");
}

TEST_F(BindingCommandsTest, AutoBindWithoutAMatchOffersTheNameSearch) {
  const std::string unknown(1000, 'u');  // larger than the manifest
  const std::string beta = folder_mod("Beta Lattice", "1.0", {{"data.pck", unknown}});
  // The name search for the manifest name "Beta Lattice" answers with one node, mod 47.
  server->set_search_answer("Beta Lattice",
                            FakeSearchAnswer{FakeSearchAnswer::Kind::Nodes,
                                             json::array({FakeNexusServer::search_node(47, "Lattice Tweaks")})});
  Reply r = call("nexus_auto_bind", {{"instanceKey", beta}});
  ASSERT_TRUE(r.resolved) << r.value.dump();
  EXPECT_EQ(r.value["ok"], false);
  // No MD5 match: ok is false and matchedModId, binding and error are null, while candidates
  // carries the search hits.
  EXPECT_TRUE(r.value["matchedModId"].is_null() && r.value["binding"].is_null() && r.value["error"].is_null());
  ASSERT_EQ(r.value["candidates"].size(), 1u);
  EXPECT_EQ(r.value["candidates"][0]["modId"], 47);
  // data.pck was hashed because its 1000 bytes exceed the manifest's size.
  EXPECT_EQ(paths_requested().front(), "/v1/games/ashenlattice/mods/md5_search/" + md5_hex(unknown) + ".json");
  EXPECT_FALSE(fs::exists(fs::path(beta) / ".asltmm.nexus"));

  // A mod whose only candidate file is a FIFO is not hashed: the name search alone.
  const std::string pipe = (fx.mods / "Piped").string();
  write_text(fs::path(pipe) / "manifest.json", fakes::manifest_text("pip", "Piped"));
  // Reading a FIFO with no writer would block, so auto-bind must not open this file.
  ASSERT_EQ(::mkfifo((fs::path(pipe) / "Piped.dll").c_str(), 0600), 0);
  size_t before = server->requests().size();
  Reply piped = call("nexus_auto_bind", {{"instanceKey", pipe}});
  ASSERT_TRUE(piped.resolved);
  EXPECT_EQ(piped.value["candidates"], ojson::array());
  std::vector<std::string> after = paths_requested();
  // After skipping the FIFO, the manifest is hashed instead. The name "Piped" then yields one
  // GraphQL search.
  ASSERT_EQ(after.size(), before + 2);  // the manifest's digest, then one search term
  EXPECT_EQ(after[before], "/v1/games/ashenlattice/mods/md5_search/" +
                               md5_hex(fakes::manifest_text("pip", "Piped")) + ".json");
  EXPECT_EQ(after[before + 1], "/v2/graphql");

  // Without a key the call is refused before any file is read or anything sent.
  store.key.reset();
  before = server->requests().size();
  // The missing key is caught before any hashing or request.
  EXPECT_EQ(call("nexus_auto_bind", {{"instanceKey", beta}}).value, "尚未配置 Nexus API Key（请到设置页粘贴）");
  EXPECT_EQ(server->requests().size(), before);
}

TEST_F(BindingCommandsTest, OutsizedPageDataNeverUnlinksAMod) {
  // A mod-info reply whose texts are larger than the sidecar reader takes, through each path that stores page data.
  json huge = FakeNexusServer::sample_mod(47, std::string(size_t{2} << 20, 'n'), "1.3");
  huge["summary"] = std::string(size_t{2} << 20, 's');
  server->add_mod("ashenlattice", 47, huge);
  const std::string content = "the library of Alpha";
  const std::string alpha = folder_mod("Alpha", "1.0", {{"Alpha.dll", content}});
  // The MD5 result carries the same oversized mod, so auto-bind stores these texts too.
  server->add_md5("ashenlattice", md5_hex(content), FakeNexusServer::md5_results(huge, 120, md5_hex(content)));
  const std::pair<const char*, json> calls[] = {
      {"nexus_bind_mod", {{"instanceKey", alpha}, {"modId", 47}}},
      {"nexus_refresh_one", {{"instanceKey", alpha}}},
      {"nexus_refresh_all", json::object()},
      {"nexus_auto_bind", {{"instanceKey", alpha}}},
  };
  for (const auto& [name, args] : calls) {
    // The same binding is restored before each command, so each one starts from the same sidecar.
    sidecar(alpha, R"({"domain":"ashenlattice","modId":47,"boundAt":"5"})");
    Reply r = call(name, args);
    ASSERT_TRUE(r.resolved) << name << ": " << r.value.dump().substr(0, 200);
    // The scan reads the sidecar back as the app does. An empty nexus field here would mean the
    // stored page data made the mod look unlinked.
    std::vector<ModInfo> mods = scan_mods(fx.game_path(), {attach_nexus_binding});
    ASSERT_EQ(mods.size(), 1u);
    ASSERT_TRUE(mods[0].nexus) << name << ": the scan reads the mod as unlinked";
    const ojson& cache = (*mods[0].nexus)["cache"];
    // The stored name is cut to kPageTextChars and the summary to kSummaryChars.
    EXPECT_EQ(cache["name"], std::string(kPageTextChars, 'n')) << name;
    EXPECT_EQ(cache["summary"], std::string(kSummaryChars, 's')) << name;
    EXPECT_EQ(cache["latestFileId"], 120) << name;
  }
}

TEST_F(BindingCommandsTest, AModInfoReplyThatNamesNoModFailsAndKeepsThePageData) {
  const std::string alpha = folder_mod("Alpha", "1.0");
  // The stored cache has latestVersion 1.2 against installed 1.0, so stored data already shows an
  // update.
  const std::string stored = R"({"domain":"ashenlattice","modId":47,"boundAt":"5",)"
                             R"("cache":{"name":"Lattice Tweaks","version":"1.2","fetchedAt":"9","latestVersion":"1.2"}})";
  const std::string failure = "解析失败: 回复中没有 mod 的名称或版本";
  const char* path = "/v1/games/ashenlattice/mods/47.json";
  // An array, a string, null, an empty object, and an object whose name is a number and whose
  // version is null: none gives a string name or version.
  for (const char* body : {"[]", "\"Lattice Tweaks\"", "null", "{}", R"({"name":5,"version":null,"summary":"s"})"}) {
    server->set_reply(path, FakeHttpReply::text(200, body));
    sidecar(alpha, stored);
    Reply all = call("nexus_refresh_all");
    ASSERT_TRUE(all.resolved) << body;
    // refresh_all still resolves and puts the failure on the mod's entry; refresh_one rejects with
    // the same text.
    EXPECT_EQ(all.value.dump(), ojson::array({item(alpha, false, false, failure)}).dump()) << body;
    EXPECT_EQ(call("nexus_refresh_one", {{"instanceKey", alpha}}).value, failure) << body;
    EXPECT_EQ(read_text(fs::path(alpha) / ".asltmm.nexus"), stored) << body;
    // The known update stays known.
    EXPECT_EQ(call("nexus_list_updatable").value.size(), 1u) << body;
  }
  // A name alone, or a version alone, is page data.
  for (const char* body : {R"({"name":"Lattice Tweaks"})", R"({"version":"1.3"})"}) {
    server->set_reply(path, FakeHttpReply::text(200, body));
    EXPECT_TRUE(call("nexus_refresh_one", {{"instanceKey", alpha}}).resolved) << body;
  }
}

TEST_F(BindingCommandsTest, ARateLimitStopsTheCheckAndRefusesChecksUntilItsTime) {
  std::vector<std::string> keys;
  for (const char* name : {"Alpha", "Beta", "Gamma", "Omega"}) {
    keys.push_back(folder_mod(name, "1.0"));
    sidecar(keys.back(), R"({"domain":"ashenlattice","modId":47,"boundAt":"5"})");
  }
  const std::string beta_before = read_text(fs::path(keys[1]) / ".asltmm.nexus");
  // The quota runs out at Beta's files: its mod info was answered, its latest file was not.
  std::atomic<int> served{0};
  server->set_handler([&](const fakes::FakeHttpRequest&) -> std::optional<FakeHttpReply> {
    // The first three requests are answered: Alpha's info and files, then Beta's info. The fourth,
    // Beta's file list, gets 429.
    if (++served <= 3) return std::nullopt;
    FakeHttpReply refused = FakeHttpReply::json_body(429, json{{"message", "Rate limit exceeded"}});
    // Retry-After 120 puts the deadline at the moment of refusal plus 120 seconds. The reply text
    // is built from that moment.
    refused.headers = {{"Retry-After", "120"}};
    return refused;
  });
  const SysSeconds before = now_seconds();
  Reply r = call("nexus_refresh_all");
  const SysSeconds after = now_seconds();
  ASSERT_TRUE(r.resolved) << r.value.dump();
  ASSERT_EQ(r.value.size(), 4u);
  // Alpha's check finished before the quota ran out and shows an update, 1.0 against 1.2.
  EXPECT_EQ(r.value[0].dump(), item(keys[0], true, true, nullptr).dump());
  const std::string text = r.value[1]["error"].is_string() ? r.value[1]["error"].get<std::string>() : "";
  EXPECT_TRUE(says_retry_between(text, before + std::chrono::seconds(120), after + std::chrono::seconds(120))) << text;
  // Beta, Gamma and Omega all carry the same rate-limit text, though only Beta was ever asked.
  for (size_t i = 1; i < 4; ++i) EXPECT_EQ(r.value[i].dump(), item(keys[i], false, false, text).dump()) << i;
  EXPECT_EQ(server->requests().size(), 4u) << "Gamma and Omega are not asked";
  // Beta's sidecar is unchanged even though its mod info was answered.
  EXPECT_EQ(read_text(fs::path(keys[1]) / ".asltmm.nexus"), beta_before);
  // A single pause, after Alpha. The run stops at Beta without pausing.
  EXPECT_EQ(pauses.size(), 1u);
  std::vector<fakes::FakeEvents::Sent> sent = events.sent();
  // Progress for Alpha and Beta, then done. Its count of 4 covers the mods never asked.
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[2].event, "nexus://progress-done");
  EXPECT_EQ(sent[2].payload, 4);

  // Until then a check is refused without a request, and so is a check of one mod.
  server->set_handler(nullptr);
  EXPECT_EQ(call("nexus_refresh_all").value, text);
  EXPECT_EQ(call("nexus_refresh_one", {{"instanceKey", keys[2]}}).value, text);
  EXPECT_EQ(server->requests().size(), 4u);
  // A refused check sends no progress or done events.
  EXPECT_EQ(events.sent().size(), 3u);
}

TEST_F(BindingCommandsTest, ARateLimitOnOneModIsKeptByTheOtherChecks) {
  const std::string alpha = folder_mod("Alpha", "1.0");
  sidecar(alpha, R"({"domain":"ashenlattice","modId":47,"boundAt":"5"})");
  FakeHttpReply refused = FakeHttpReply::json_body(429, json{{"message", "Rate limit exceeded"}});
  // No Retry-After header: the hourly quota is at 0 with a reset far in the future.
  refused.headers = {{"x-rl-hourly-remaining", "0"}, {"x-rl-hourly-reset", "2999-01-01T10:00:00+00:00"}};
  server->set_reply("/v1/games/ashenlattice/mods/47.json", refused);
  // A reset past the longest wait is taken as that wait.
  const SysSeconds before = now_seconds();
  Reply one = call("nexus_refresh_one", {{"instanceKey", alpha}});
  ASSERT_TRUE(one.value.is_string());
  // The wait is clamped to kLongestRetryWait from the moment of refusal.
  EXPECT_TRUE(says_retry_between(one.value, before + kLongestRetryWait, now_seconds() + kLongestRetryWait))
      << one.value.dump();
  size_t sent = server->requests().size();
  // The whole-game check is then refused with the same text and sends nothing.
  EXPECT_EQ(call("nexus_refresh_all").value, one.value);
  EXPECT_EQ(server->requests().size(), sent);
}

TEST_F(BindingCommandsTest, ChecksAskedWhileOneRunsJoinIt) {
  auto guard = std::make_shared<UpdateCheckGuard>();
  // One guard serves this table, so concurrent refresh_all calls on it see each other's runs.
  std::vector<Command> shared = binding_commands({attach_nexus_binding}, seams, guard);
  for (const char* name : {"Alpha", "Beta"}) sidecar(folder_mod(name, "1.0"), R"({"domain":"ashenlattice","modId":47})");
  auto check = [&] {
    // Each caller copies the context, but the copy still points at the same state, platform and
    // events.
    CommandContext own = ctx;
    return fakes::call_command(shared, "nexus_refresh_all", json::object(), own);
  };
  // The start-up check runs; the two buttons ask while it pauses after its first mod.
  std::vector<Reply> late(2);
  std::vector<std::thread> callers;
  on_pause = [&] {
    // Only at the first pause, after Alpha, are the two late callers started.
    if (pauses.size() != 1) return;
    for (size_t i = 0; i < late.size(); ++i) callers.emplace_back([&, i] { late[i] = check(); });
    // Waits up to 1000 × 5 ms = 5 s until both callers have joined. Otherwise a caller could
    // arrive after the run ended and start a run of its own.
    for (int waited = 0; waited < 1000 && guard->joined() < late.size(); ++waited)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  };
  Reply first = check();
  for (std::thread& t : callers) t.join();
  ASSERT_TRUE(first.resolved) << first.value.dump();
  EXPECT_EQ(first.value.size(), 2u);
  for (const Reply& r : late) {
    EXPECT_TRUE(r.resolved);
    // Each joiner receives the same result array as the run it joined.
    EXPECT_EQ(r.value, first.value);
  }
  // Two mods with two requests each make 4, so the joiners made none.
  EXPECT_EQ(server->requests().size(), 4u) << "each mod asked once";
  // One pause per mod of the single run, not one per caller.
  EXPECT_EQ(pauses.size(), 2u);
  // A check asked after the run has ended is a run of its own.
  on_pause = nullptr;
  EXPECT_TRUE(check().resolved);
  // A new run asks both mods again: 4 more requests.
  EXPECT_EQ(server->requests().size(), 8u);
}

TEST_F(BindingCommandsTest, ARefusedKeyIsSaidAsSuchInSearchAndMatching) {
  const std::string alpha = folder_mod("Alpha", "1.0", {{"Alpha.dll", "the library of Alpha"}});
  // Every request refused: the MD5 lookup says so at once.
  store.key = "KEY-not-accepted";
  EXPECT_EQ(call("nexus_auto_bind", {{"instanceKey", alpha}}).value, kKeyRefused);
  // One request only: the refused MD5 lookup ends auto-bind before any name search.
  EXPECT_EQ(paths_requested().size(), 1u);
  EXPECT_EQ(call("nexus_search", {{"query", "Lattice Tweaks!"}}).value, kKeyRefused);
  // The search stops at the first refused term rather than trying others.
  EXPECT_EQ(paths_requested().size(), 2u) << "no further term after a refused key";

  // The MD5 lookup finds nothing and the name search is refused.
  store.key = kKey;
  // The MD5 lookup finds nothing for this content, and the GraphQL search returns 401. That
  // refusal is what auto-bind reports.
  server->set_reply("/v2/graphql", FakeHttpReply::json_body(401, json{{"message", "Please provide a valid API Key"}}));
  EXPECT_EQ(call("nexus_auto_bind", {{"instanceKey", alpha}}).value, kKeyRefused);
  // No binding is written after a refused search.
  EXPECT_FALSE(fs::exists(fs::path(alpha) / ".asltmm.nexus"));
}

}  // namespace
}  // namespace aslt
