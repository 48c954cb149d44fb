// The update and fresh-install flows of nxm:// links against the fake Nexus Mods API and download server, with the
// real scan and installer on a fixture game.
#include "nexus/update_flow.h"

#include <gtest/gtest.h>

#include <thread>

#include "fakes/fake_credential_store.h"
#include "fakes/fake_download_server.h"
#include "fakes/fake_nexus_server.h"
#include "fakes/fake_platform.h"
#include "fakes/steam_fixture.h"
#include "fakes/temp_tree.h"
#include "nexus/binding.h"
#include "mods/update_swap.h"
#include "nexus/installed_copy.h"
#include "platform/platform.h"
#include "util/tree_copy.h"

namespace aslt {
namespace {

using fakes::FakeDownloadServer;
using fakes::FakeNexusServer;
using fakes::read_text;
using fakes::write_text;

// The key the fake API accepts and the fake credential store hands out (both are set in SetUp), so
// no request of a flow fails the key check.
constexpr const char* kKey = "KEY-flows-51d0";
// The game domain of every link and fake reply; bound_folder_mod writes the same domain literally
// into its sidecar.
constexpr const char* kDomain = "ashenlattice";

// Forwards to the recorder and lets a test act on an event as it is sent (from the job's thread).
class HookedEvents : public EventSink {
 public:
  // Every event in the order it was sent; events_of and last_event read only this record.
  fakes::FakeEvents recorded;
  // Optional test callback; it runs on whichever thread emits, which is the test thread for
  // run_link and the job's thread in CancelInEveryWait.
  std::function<void(const std::string&, const ojson&)> hook;
  // The event is recorded before the hook runs, so an event that makes the hook cancel the job is
  // already in the record.
  void emit(const std::string& event, const ojson& payload) override {
    recorded.emit(event, payload);
    if (hook) hook(event, payload);
  }
};

// Manifest text for a mod whose name fills both leading arguments of manifest_text, with the
// version as its one extra field.
std::string manifest(const std::string& name, const std::string& version) {
  return fakes::manifest_text(name, name, json{{"version", version}});
}

class UpdateFlowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The fake server accepts this key and the store returns it, so the flows authenticate.
    nexus.set_accepted_key(kKey);
    store.key = kKey;
    // The flow finds the mods folder under the fixture game's path; without it the job has nothing
    // to scan.
    state.game_path = fx.game_path();
    // Mod 47 on the fake site, Foo at version 1.1, is the mod that almost every test links to.
    nexus.add_mod(kDomain, 47, FakeNexusServer::sample_mod(47, "Foo", "1.1"));
    nexus.set_files(kDomain, 47, FakeNexusServer::files_reply({FakeNexusServer::sample_file(120, "Foo", "1.1", 1700000000)}));
    // The main file's own name on the site.
    json files = FakeNexusServer::files_reply({FakeNexusServer::sample_file(120, "Foo", "1.1", 1700000000)});
    files["files"][0]["file_name"] = "Foo-1.1.zip";
    // This reply replaces the one set above; its single file 120 is named Foo-1.1.zip, which
    // update-done reports as fileName and the new binding stores as installed_file_name.
    nexus.set_files(kDomain, 47, files);
  }

  // mods/<folder> with a manifest and data.txt, bound to mod 47.
  fs::path bound_folder_mod(const std::string& folder, const std::string& version, const std::string& data) {
    // Example: bound_folder_mod("Foo", "1.0", "old") makes mods/Foo with a 1.0 manifest, a
    // data.txt holding "old" and a sidecar binding it to mod 47.
    fs::path dir = fx.mods / folder;
    write_text(dir / "manifest.json", manifest(folder, version));
    write_text(dir / "data.txt", data);
    // boundAt is "1" here, and tests check that it is still "1" after an update, so an update
    // carries the binding's time over.
    write_text(dir / ".asltmm.nexus", R"({"domain":"ashenlattice","modId":47,"boundAt":"1"})");
    return dir;
  }

  // An archive of these files (relative name -> content), stored uncompressed, served under /cdn/<name>.
  fs::path serve_archive(const std::string& name, const std::map<std::string, std::string>& entries,
                         fakes::DownloadBehaviour behaviour = {}) {
    // Each archive gets its own staging folder under the temp root, so the files of two archives
    // never end up in one zip.
    fs::path stage = root / ("stage-" + name);
    for (const auto& [rel, content] : entries) write_text(stage / rel, content);
    fs::path archive = root / name;
    // zip runs inside the staging folder, so entries get relative paths; -0 leaves the data
    // uncompressed, which the corrupt-archive test relies on to find and flip raw bytes.
    EXPECT_EQ(testing::run_tool({"zip", "-q", "-0", "-r", archive.string(), "."}, stage), 0);
    // Registered with an optional behaviour, such as failing the first tries or dripping bytes,
    // which a later set_behaviour on the same path can replace.
    files.add_file("/cdn/" + name, archive, behaviour);
    return archive;
  }
  // The download link of the mod's file points at the archive.
  void link_to(uint64_t mod_id, uint64_t file_id, const std::string& name) {
    // The fake API's download_link.json for this mod and file answers 200 with a one-element array
    // whose URI points at the fake download server. Calling this again for the same ids replaces
    // the answer, so one link can serve another archive. The query after the path lets the
    // download-failure test check that logged lines drop it.
    nexus.set_reply("/v1/games/ashenlattice/mods/" + std::to_string(mod_id) + "/files/" + std::to_string(file_id) +
                        "/download_link.json",
                    fakes::FakeHttpReply::json_body(200, json::array({json{{"URI", files.url("/cdn/" + name) +
                                                                                       "?md5=x&expires=1"}}})));
  }

  // The real flow environment, with both the flow log and the download log collected into log
  // under log_lock, since JobsAtOnce and CancelInEveryWait run jobs on other threads.
  FlowEnv env() {
    FlowEnv e = real_flow_env(ctx);
    auto log_line = [this](const std::string& line) {
      std::lock_guard<std::mutex> g(log_lock);
      log.push_back(line);
    };
    e.log = log_line;
    e.download.log = log_line;
    // An empty move keeps the real one; only ARestoreThatFailsKeepsTheBackup sets its own.
    if (move) e.move = move;
    return e;
  }
  // Link for a mod and file in kDomain; the remaining fields are the same for every test.
  static NxmLink link(uint64_t mod_id, uint64_t file_id) { return NxmLink{kDomain, mod_id, file_id, "k", 9999999999}; }

  // Runs a link's whole job on this thread.
  void run_link(const NxmLink& l, const std::optional<PendingRequest>& pending = std::nullopt) {
    FlowEnv e = env();
    // The target is chosen before the job runs: the pending request's key when one is given, else
    // a matching local bound copy, else a fresh-install key such as __nxm_install_47_120. The log
    // lines carry the label "dispatch_nxm_url".
    run_nxm_job(e, l, find_job_target(e, l, pending), semaphore, "dispatch_nxm_url");
  }

  // The events of one key in order: the name after "nexus://", with the stage or "done"; running progress is left
  // out, as its count depends on timing.
  std::vector<std::string> events_of(const std::string& key) {
    // Example: an update-waiting event with payload {"instanceKey": key, "stage": "downloading"}
    // becomes "update-waiting:downloading", and a download-progress event carrying "done" becomes
    // "download-progress:done".
    std::vector<std::string> out;
    for (const auto& e : events.recorded.sent()) {
      // Events for other keys, and payloads that are not objects, are skipped, so a test with
      // several jobs can read one key alone.
      if (!e.payload.is_object() || e.payload.value("instanceKey", "") != key) continue;
      std::string name = e.event.substr(std::string("nexus://").size());
      if (name == "download-progress" && !e.payload.contains("done")) continue;
      if (e.payload.contains("stage")) name += ":" + e.payload["stage"].get<std::string>();
      if (e.payload.contains("done")) name += ":done";
      out.push_back(name);
    }
    return out;
  }
  ojson last_event(const std::string& name) {
    ojson found;
    for (const auto& e : events.recorded.sent())
      if (e.event == name) found = e.payload;
    return found;
  }
  // Backups go under mods/.asltmm-backup; a success or a complete rollback leaves none, while a
  // restore that fails keeps it.
  bool has_backup_root() { return fs::exists(fx.mods / ".asltmm-backup"); }

  fakes::SteamFixture fx;
  testing::TempRoot root;
  FakeNexusServer nexus;
  // Points the API base at the fake server for the fixture's lifetime; it is declared after nexus
  // because members are built in declaration order, so nexus exists when its base_url is read.
  fakes::ScopedEnv api{"ASLTMM_NEXUS_API_BASE", nexus.base_url()};
  FakeDownloadServer files;
  fakes::FakeCredentialStore store;
  Platform platform{nullptr, nullptr, &store};
  AppState state;
  HookedEvents events;
  // ctx points at state, platform and events, which are declared above it and so are built first.
  CommandContext ctx{&state, &platform, &events, nullptr};
  // Two permits by default; CancelInEveryWait swaps in a one-permit semaphore for its permit wait.
  std::shared_ptr<DownloadSemaphore> semaphore = std::make_shared<DownloadSemaphore>(2);
  MoveFn move;
  // Guards log while the job threads and the test thread write to it at once.
  std::mutex log_lock;
  std::vector<std::string> log;
};

// The events of an update of an existing copy under its own key: the wait while downloading, the
// finished download, the wait while extracting, then done.
const std::vector<std::string> kUpdated = {"update-waiting:downloading", "download-progress:done",
                                           "update-waiting:extracting", "update-done"};

TEST_F(UpdateFlowTest, APendingRequestUpdatesItsCopyAndBindsTheNewVersion) {
  // Two copies are bound to mod 47; the pending request below picks the second, so the binding
  // match alone does not decide which is updated.
  bound_folder_mod("Foo", "1.0", "old");
  fs::path other = bound_folder_mod("FooCopy", "1.0", "copy");
  // The archive's folder is named FooCopy, so the update lands in the same folder and
  // newInstanceKey equals instanceKey.
  serve_archive("Foo-1.1.zip", {{"FooCopy/manifest.json", manifest("FooCopy", "1.1")}, {"FooCopy/data.txt", "new"}});
  link_to(47, 120, "Foo-1.1.zip");

  run_link(link(47, 120), PendingRequest{other.string(), kDomain, 47, {}});

  EXPECT_EQ(events_of(other.string()), kUpdated);
  EXPECT_EQ(last_event("nexus://update-done"),
            (ojson{{"instanceKey", other.string()}, {"newInstanceKey", other.string()}, {"modId", 47}, {"fileId", 120},
                   {"fileName", "Foo-1.1.zip"}}));
  EXPECT_EQ(read_text(other / "data.txt"), "new");
  // The other bound copy of the same mod keeps its old data.
  EXPECT_EQ(read_text(fx.mods / "Foo" / "data.txt"), "old");
  std::optional<NexusBindingFile> binding = read_binding_file(other / ".asltmm.nexus");
  ASSERT_TRUE(binding);
  EXPECT_EQ(binding->file_id, 120u);
  EXPECT_EQ(binding->installed_file_name, "Foo-1.1.zip");
  EXPECT_EQ(binding->bound_at, "1");
  // A successful update also fills the binding's cache, with the installed file as the latest file
  // id.
  ASSERT_TRUE(binding->cache);
  EXPECT_EQ(binding->cache->latest_file_id, 120u);
  EXPECT_FALSE(has_backup_root());
  // A finished job leaves no retry job for its key.
  EXPECT_FALSE(take_retry_job(other.string()));
}

// Without a pending request: a Workshop copy bound to the mod is passed over (the link installs the mod anew), a
// local bound copy is updated by a link for a main file (its domain in any letter case), and a link for any other
// file of the mod installs that file as a mod of its own.
TEST_F(UpdateFlowTest, TheBindingMatchTakesLocalCopiesAndMainFiles) {
  // A Workshop item bound to mod 47 whose tree must come out of every link exactly as it went in.
  fs::path workshop = fx.workshop_item(fx.workshop, "900", "foo", "Foo");
  write_text(workshop / ".asltmm.nexus", R"({"domain":"ashenlattice","modId":47})");
  const auto workshop_before = testing::tree_listing(workshop);
  serve_archive("Foo-1.1.zip", {{"Foo/manifest.json", manifest("Foo", "1.1")}, {"Foo/data.txt", "1.1"}});
  serve_archive("Foo-1.2.zip", {{"Foo/manifest.json", manifest("Foo", "1.2")}, {"Foo/data.txt", "1.2"}});
  serve_archive("Patch.zip", {{"FooPatch/manifest.json", manifest("FooPatch", "1")}});
  // File 130 is not among the mod's files set in SetUp, which list only 120.
  link_to(47, 130, "Patch.zip");
  const fs::path foo = fx.mods / "Foo";

  link_to(47, 120, "Foo-1.1.zip");
  run_link(link(47, 120));
  // No local bound copy exists yet, so the job runs under the fresh-install key for mod 47, file
  // 120; its sequence has the downloading wait twice, unlike kUpdated.
  EXPECT_EQ(events_of("__nxm_install_47_120"),
            (std::vector<std::string>{"update-waiting:downloading", "update-waiting:downloading",
                                      "download-progress:done", "update-waiting:extracting", "update-done"}));
  // The fresh install lands in mods/Foo, the folder named inside the archive.
  EXPECT_EQ(last_event("nexus://update-done")["newInstanceKey"], foo.string());
  EXPECT_EQ(testing::tree_listing(workshop), workshop_before);
  std::optional<NexusBindingFile> bound = read_binding_file(foo / ".asltmm.nexus");
  ASSERT_TRUE(bound);
  EXPECT_EQ(bound->file_id, 120u);
  EXPECT_EQ(bound->installed_file_name, "Foo-1.1.zip");
  // Written back through write_binding_file, so the sidecar on disk carries the capitalised domain
  // for the next link.
  bound->domain = "AshenLattice";
  ASSERT_TRUE(write_binding_file(foo / ".asltmm.nexus", *bound).ok());

  // The same file id now serves the 1.2 archive; mods/Foo, bound to file 120, is updated in place
  // under its own path as key.
  link_to(47, 120, "Foo-1.2.zip");
  run_link(link(47, 120));
  EXPECT_EQ(events_of(foo.string()), kUpdated);
  EXPECT_EQ(read_text(foo / "data.txt"), "1.2");

  run_link(link(47, 130));
  EXPECT_EQ(last_event("nexus://update-done")["instanceKey"], "__nxm_install_47_130");
  EXPECT_EQ(last_event("nexus://update-done")["fileName"], "Patch.zip");
  EXPECT_EQ(read_text(foo / "data.txt"), "1.2");
  std::optional<NexusBindingFile> patch = read_binding_file(fx.mods / "FooPatch" / ".asltmm.nexus");
  ASSERT_TRUE(patch);
  EXPECT_EQ(patch->mod_id, 47u);
  EXPECT_EQ(patch->file_id, 130u);
  EXPECT_FALSE(has_backup_root());
}

TEST_F(UpdateFlowTest, ARenamedFolderIsTheNewCopy) {
  fs::path foo = bound_folder_mod("Foo", "1.0", "old");
  bound_folder_mod("Zed", "1.0", "z");  // another bound copy, untouched, installed earlier
  // The manifest sits two levels down, under wrap/Foo-v11; the folder holding it gives the new
  // copy its name.
  serve_archive("Foo-1.1.zip", {{"wrap/Foo-v11/manifest.json", manifest("Foo", "1.1")}});
  link_to(47, 120, "Foo-1.1.zip");

  // The pending request names Foo, so Zed, though also bound to mod 47, is not the target.
  run_link(link(47, 120), PendingRequest{foo.string(), kDomain, 47, {}});

  EXPECT_EQ(last_event("nexus://update-done")["newInstanceKey"], (fx.mods / "Foo-v11").string());
  // The old folder is gone once the renamed copy is in place.
  EXPECT_FALSE(fs::exists(foo));
  EXPECT_TRUE(read_binding_file(fx.mods / "Foo-v11" / ".asltmm.nexus"));
  EXPECT_EQ(read_text(fx.mods / "Zed" / "data.txt"), "z");
  EXPECT_FALSE(has_backup_root());
}

// A single-file mod's files and sidecar go into the backup; a corrupt archive brings them back byte for byte, a good
// one replaces them and the sidecar is written beside the new manifest.
TEST_F(UpdateFlowTest, ASingleFileModIsBackedUpAndRestored) {
  // A mod of loose files lying directly in mods, with its binding in the Solo.nexus.meta sidecar
  // beside them.
  fx.file_mod(fx.mods, "Solo", "solo", "Solo", {".pck"});
  write_text(fx.mods / "Solo.nexus.meta", R"({"domain":"ashenlattice","modId":47,"boundAt":"7"})");
  const auto before = testing::tree_listing(fx.mods);
  fs::path bad = serve_archive("Bad.zip", {{"Solo.json", manifest("Solo", "1.1")}, {"Solo.pck", std::string(4096, 'P')}});
  std::string bytes = read_text(bad);
  // With -0 the 4096 P bytes are stored as they are; the first run of 64 is found, and at + 100
  // still lies inside it, so one byte of stored data changes while the zip's structure stays
  // readable.
  size_t at = bytes.find(std::string(64, 'P'));
  ASSERT_NE(at, std::string::npos);
  bytes[at + 100] = 'Q';  // the later entry's data no longer matches its checksum
  write_text(bad, bytes);
  link_to(47, 120, "Bad.zip");
  // A single-file mod is keyed by the path of its manifest file.
  const std::string key = (fx.mods / "Solo.json").string();

  run_link(link(47, 120));
  ojson error = last_event("nexus://update-error");
  EXPECT_EQ(error["instanceKey"], key);
  EXPECT_TRUE(error["error"].get<std::string>().starts_with("解压失败，已回滚: ")) << error;
  // A corrupt archive is not offered for retry.
  EXPECT_EQ(error["retryable"], false);
  EXPECT_EQ(testing::tree_listing(fx.mods), before);
  EXPECT_FALSE(has_backup_root());

  // The installer puts loose files into a folder of their own, so the new version is a folder mod.
  serve_archive("Good.zip", {{"Solo.json", manifest("Solo", "1.1")}, {"Solo.pck", "new pck"}});
  link_to(47, 120, "Good.zip");
  run_link(link(47, 120));
  // The new copy is the folder mods/Solo, not the manifest path that served as the old key.
  EXPECT_EQ(last_event("nexus://update-done")["newInstanceKey"], (fx.mods / "Solo").string());
  EXPECT_EQ(read_text(fx.mods / "Solo" / "Solo.pck"), "new pck");
  EXPECT_FALSE(fs::exists(fx.mods / "Solo.pck"));
  // The old sidecar is removed and its binding moves into the new folder, as the kept boundAt of
  // "7" shows.
  EXPECT_FALSE(fs::exists(fx.mods / "Solo.nexus.meta"));
  std::optional<NexusBindingFile> binding = read_binding_file(fx.mods / "Solo" / ".asltmm.nexus");
  ASSERT_TRUE(binding);
  EXPECT_EQ(binding->bound_at, "7");
  EXPECT_EQ(binding->file_id, 120u);
  EXPECT_FALSE(has_backup_root());
}

TEST_F(UpdateFlowTest, ARestoreThatFailsKeepsTheBackup) {
  fs::path foo = bound_folder_mod("Foo", "1.0", "old");
  // Text that is no zip, so extraction fails after the old version has already been moved into the
  // backup.
  write_text(root / "Bad.zip", "this is no zip archive");
  files.add_file("/cdn/Bad.zip", root / "Bad.zip");
  link_to(47, 120, "Bad.zip");
  bool backed_up = false;
  // The first move, into the backup, goes through the real function; every later move, including
  // the move back, fails.
  move = [&](const fs::path& from, const fs::path& to) -> Status {
    if (backed_up) return make_error("Read-only file system");  // every move back fails
    backed_up = true;
    return move_path_with_fallback(from, to);
  };

  run_link(link(47, 120));

  ojson error = last_event("nexus://update-error");
  // Prefix of the error when a restore could not finish; the path of the kept backup follows it.
  const std::string prefix = "解压失败，回滚未完成，原版本保留在: ";
  ASSERT_TRUE(error["error"].get<std::string>().starts_with(prefix)) << error;
  // The rest of the message is the backup folder: directly under mods/.asltmm-backup, and holding
  // the old Foo folder.
  fs::path kept = error["error"].get<std::string>().substr(prefix.size());
  EXPECT_EQ(kept.parent_path(), fx.mods / ".asltmm-backup");
  EXPECT_EQ(read_text(kept / "Foo" / "data.txt"), "old");
  EXPECT_EQ(error["instanceKey"], foo.string());
}

// A wrongly packed upload (loose files, a tree without a manifest) would delete the mod and its binding: it fails,
// and the old version stays byte for byte, its sidecar with it.
TEST_F(UpdateFlowTest, AnUpdateWhoseDownloadHoldsNoModKeepsTheOldVersionAndItsBinding) {
  fs::path foo = bound_folder_mod("Foo", "1.0", "old");
  // Neither the loose file nor the textures folder holds a manifest, so the download contains no
  // mod.
  serve_archive("Loose.zip", {{"readme.txt", "read me"}, {"textures/a.png", "png"}});
  link_to(47, 120, "Loose.zip");
  const auto before = testing::tree_listing(fx.mods);

  run_link(link(47, 120), PendingRequest{foo.string(), kDomain, 47, {}});

  ojson error = last_event("nexus://update-error");
  EXPECT_EQ(error["instanceKey"], foo.string());
  // The whole error is the rolled-back prefix followed by kNoModInUpdateText, with nothing else
  // appended.
  EXPECT_EQ(error["error"], std::string("解压失败，已回滚: ") + kNoModInUpdateText);
  EXPECT_EQ(error["retryable"], false);
  EXPECT_EQ(testing::tree_listing(fx.mods), before);
  // update-error is the key's last event, after any waiting and progress events.
  EXPECT_EQ(events_of(foo.string()).back(), "update-error");
}

// Installed, failed to install, failed to download: once its job has ended, nothing of its download stays.
TEST_F(UpdateFlowTest, TheDownloadCacheKeepsNothingOfJobsThatEnded) {
  fs::path foo = bound_folder_mod("Foo", "1.0", "old");
  serve_archive("Foo-1.1.zip", {{"Foo/manifest.json", manifest("Foo", "1.1")}, {"Foo/data.txt", "new"}});
  write_text(root / "Bad.zip", "this is no zip archive");
  files.add_file("/cdn/Bad.zip", root / "Bad.zip");
  // The downloads folder under the flow environment's cache directory.
  const fs::path downloads = *env().download.cache_dir / "asltmm" / "downloads";

  // Three endings: an archive that installs, a file that is no zip, and a name the download server
  // has no file for.
  for (const char* archive : {"Foo-1.1.zip", "Bad.zip", "Missing.zip"}) {
    SCOPED_TRACE(archive);
    // Cleared each round, so events_of sees only this round's events.
    events.recorded.clear();
    link_to(47, 120, archive);
    // After the first round Foo is at 1.1 and still bound, so the same pending request finds it in
    // the later rounds.
    run_link(link(47, 120), PendingRequest{foo.string(), kDomain, 47, {}});
    EXPECT_EQ(events_of(foo.string()).back(), std::string(archive) == "Foo-1.1.zip" ? "update-done" : "update-error");
    EXPECT_TRUE(testing::tree_listing(downloads).empty()) << ::testing::PrintToString(testing::tree_listing(downloads));
  }
}

// Cancelled anywhere before the archive is complete: one update-cancel, no error, no retry job, the mod unchanged.
TEST_F(UpdateFlowTest, CancelInEveryWait) {
  fs::path foo = bound_folder_mod("Foo", "1.0", "old");
  const std::string key = foo.string();
  // Sets the cancel flag on the key's active download; this is only valid once the job has
  // registered under the key.
  auto cancel_job = [&] { active_downloads().find(key)->cancel = true; };
  struct Case {
    const char* where;
    std::function<void()> arrange;
  };
  // Each case arranges for the cancel to arrive during a different wait of the job.
  const Case cases[] = {
      {"the permit wait", [&] { semaphore = std::make_shared<DownloadSemaphore>(1); }},
      {"the link fetch", [&] {
         // The handler cancels when the job asks for its download link and returns no reply of its
         // own, leaving the reply set by link_to to answer.
         nexus.set_handler([&](const fakes::FakeHttpRequest& r) -> std::optional<fakes::FakeHttpReply> {
           if (r.path.ends_with("download_link.json")) cancel_job();
           return std::nullopt;
         });
       }},
      {"a retry wait", [&] {
         fakes::DownloadBehaviour failing;
         // The first try fails, so the job waits before its next try; the clock's sleep, set
         // further down, puts the cancel inside that wait.
         failing.fail_first = 1;
         files.set_behaviour("/cdn/Foo-1.1.zip", failing);
       }},
      {"the transfer", [&] {
         fakes::DownloadBehaviour slow;
         // 256 KiB sent in 4096-byte pieces with 20 ms between them is 64 pieces, about 1.28 s, so
         // a cancel at the first progress event lands well before the archive is complete.
         slow.drip_bytes = 4096;
         slow.drip_pause = std::chrono::milliseconds(20);
         files.set_behaviour("/cdn/Foo-1.1.zip", slow);
         events.hook = [&](const std::string& name, const ojson&) {
           // Cancels from the job's thread as the first progress event is sent.
           if (name == "nexus://download-progress") cancel_job();
         };
       }},
  };
  // The 256 KiB file makes the dripped transfer long enough to cancel in.
  serve_archive("Foo-1.1.zip", {{"Foo/manifest.json", manifest("Foo", "1.1")}, {"Foo/big.bin", std::string(256 * 1024, 'b')}});
  link_to(47, 120, "Foo-1.1.zip");
  const auto before = testing::tree_listing(fx.mods);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    events.recorded.clear();
    // The hook, handler and semaphore are reset every round, so one case's arrangement does not
    // reach the next.
    events.hook = nullptr;
    nexus.set_handler(nullptr);
    semaphore = std::make_shared<DownloadSemaphore>(2);
    c.arrange();
    FlowEnv e = env();
    // The wait between tries calls the clock's sleep; here it cancels instead of sleeping.
    if (std::string(c.where) == "a retry wait") e.download.clock.sleep = [&](std::chrono::milliseconds) { cancel_job(); };
    // In the permit-wait case the test holds the only permit, so the job blocks until it is
    // cancelled.
    std::optional<DownloadPermit> held =
        std::string(c.where) == "the permit wait" ? take_download_permit(semaphore) : std::nullopt;
    const NxmLink l = link(47, 120);
    // With no pending request the binding match picks mods/Foo, so the job runs under key.
    JobTarget target = find_job_target(e, l, std::nullopt);
    // The job runs on its own thread because in the permit-wait case it blocks until the test
    // cancels it.
    std::thread job([&] { run_nxm_job(e, l, target, semaphore, "dispatch_nxm_url"); });
    // Polls until the job has registered its download under key, since cancelling earlier would
    // find no entry.
    if (held) {
      while (!active_downloads().find(key)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      cancel_job();
    }
    job.join();
    std::vector<std::string> seen = events_of(key);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "update-cancel"), 1);
    EXPECT_EQ(seen.back(), "update-cancel");
    for (const auto& s : events.recorded.sent()) EXPECT_NE(s.event, "nexus://update-error") << s.payload;
    EXPECT_FALSE(take_retry_job(key));
    EXPECT_EQ(testing::tree_listing(fx.mods), before);
    // A cancelled download leaves nothing in the download cache either.
    EXPECT_TRUE(testing::tree_listing(*e.download.cache_dir / "asltmm" / "downloads").empty());
  }
}

// A download that fails sends one keyed error and keeps the retry job; the retry updates the key's own copy.
TEST_F(UpdateFlowTest, ADownloadFailureIsReportedOnceAndRetried) {
  fs::path foo = bound_folder_mod("Foo", "1.0", "old");
  const std::string key = foo.string();
  // Missing.zip is not served yet, so the download fails.
  link_to(47, 120, "Missing.zip");

  run_link(link(47, 120));

  std::vector<ojson> errors;
  for (const auto& s : events.recorded.sent())
    if (s.event == "nexus://update-error") errors.push_back(s.payload);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0]["instanceKey"], key);
  // The payload states whether the error can be retried; here only the field's presence is
  // checked.
  EXPECT_TRUE(errors[0].contains("retryable"));
  std::optional<NxmLink> kept = take_retry_job(key);
  ASSERT_TRUE(kept);
  // The failure is logged under the dispatch_nxm_url label with the __handled__ marker, and the
  // logged text leaves out the URL's md5= query.
  EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::string& l) {
    return l.starts_with("[nexus] dispatch_nxm_url: handle_nxm ERR: __handled__:") && l.find("md5=") == std::string::npos;
  }));

  // Serving an archive under the name the kept link points at lets the retry succeed.
  serve_archive("Missing.zip", {{"Foo/manifest.json", manifest("Foo", "1.1")}, {"Foo/data.txt", "new"}});
  // The kept link runs with a target given by hand, not found by find_job_target, and under the
  // nexus_retry_download label.
  run_nxm_job(env(), *kept, JobTarget{key, false, std::nullopt}, semaphore, "nexus_retry_download");
  EXPECT_EQ(last_event("nexus://update-done")["instanceKey"], key);
  EXPECT_EQ(read_text(foo / "data.txt"), "new");
}

// Two fresh installs at once, each bound in the folder its own archive made; a link clicked twice runs once.
TEST_F(UpdateFlowTest, JobsAtOnce) {
  for (uint64_t id : {48, 49}) {
    const std::string name = id == 48 ? "Alpha" : "Beta";
    nexus.add_mod(kDomain, id, FakeNexusServer::sample_mod(id, name, "1"));
    fakes::DownloadBehaviour slow;
    // 512 KiB in 16 KiB pieces with 10 ms pauses is 32 pieces, about 320 ms per download, long
    // enough for the three jobs to overlap.
    slow.drip_bytes = 16 * 1024;
    slow.drip_pause = std::chrono::milliseconds(10);
    serve_archive(name + ".zip", {{name + "/manifest.json", manifest(name, "1")}, {name + "/x.bin", std::string(512 * 1024, 'x')}}, slow);
    link_to(id, 1, name + ".zip");
  }
  std::vector<std::thread> jobs;
  // Each thread builds its own environment; the two links for 49 share the fresh-install key
  // __nxm_install_49_1.
  for (uint64_t id : {48, 49, 49}) jobs.emplace_back([this, id] { run_link(link(id, 1)); });
  for (auto& j : jobs) j.join();

  for (uint64_t id : {48, 49}) {
    const std::string name = id == 48 ? "Alpha" : "Beta";
    std::optional<NexusBindingFile> binding = read_binding_file(fx.mods / name / ".asltmm.nexus");
    ASSERT_TRUE(binding) << name;
    EXPECT_EQ(binding->mod_id, id);
    ASSERT_TRUE(binding->cache);
    EXPECT_EQ(binding->cache->name, name);
    std::vector<std::string> seen = events_of(fresh_install_key(id, 1));
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "update-done"), 1) << name;
  }
  // The duplicate is turned away with a log line naming the fresh-install key whose job is still
  // running.
  EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::string& l) {
    return l.find("a job for __nxm_install_49_1 is still running") != std::string::npos;
  }));
}

}  // namespace
}  // namespace aslt
