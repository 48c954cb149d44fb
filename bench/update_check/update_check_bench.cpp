// The update check of many bound mods against the tests' fake Nexus Mods server, with the real pause between mods.
//
//   bench_update_check [mods]        (default 500)
//
// Generates a game whose mods are all bound (a manifest and a sidecar each) in a temporary folder, and calls
// nexus_refresh_all through the program's command table as the page does:
//   1. three checks at the same moment, as the start-up check, the Mods page's "Check updates" and the Settings
//      page's "Check all updates" can be;
//   2. one check alone;
//   3. one check while the server's quota runs out after 40 API requests (every later one is answered 429 with
//      Retry-After), then a second check right after it.
// For each it prints the requests the server received, the wall time and how the replies came out; beside them the
// floor: two requests per mod (mod info and files) and the pause of 250 ms after each mod.
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "fakes/call_command.h"
#include "fakes/fake_credential_store.h"
#include "fakes/fake_nexus_server.h"
#include "platform/platform.h"
#include "util/temp_dir.h"

namespace fs = std::filesystem;

namespace {

using aslt::fakes::FakeHttpReply;
using aslt::fakes::FakeNexusServer;

constexpr const char* kKey = "bench-nexus-key";
constexpr size_t kQuota = 40;

struct Outcome {
  size_t requests = 0;
  double seconds = 0;
  std::vector<aslt::Reply> replies;
};

struct Counts {
  size_t items = 0, ok = 0, failed = 0;
};

Counts count_items(const aslt::Reply& r) {
  Counts c;
  if (!r.resolved || !r.value.is_array()) return c;
  for (const auto& item : r.value) {
    ++c.items;
    if (item.value("ok", false)) ++c.ok;
    else ++c.failed;
  }
  return c;
}

std::string describe(const aslt::Reply& r) {
  if (!r.resolved) return "refused: " + (r.value.is_string() ? r.value.get<std::string>() : r.value.dump());
  Counts c = count_items(r);
  return std::to_string(c.items) + " items, " + std::to_string(c.ok) + " ok, " + std::to_string(c.failed) + " failed";
}

// `callers` calls of nexus_refresh_all started together, each on its own thread, as the page's callers are.
Outcome run_checks(FakeNexusServer& server, aslt::CommandContext& ctx, int callers) {
  size_t before = server.requests().size();
  std::vector<aslt::Reply> replies(static_cast<size_t>(callers));
  auto start = std::chrono::steady_clock::now();
  std::vector<std::thread> threads;
  for (int i = 0; i < callers; ++i)
    threads.emplace_back([&, i] {
      aslt::CommandContext own = ctx;
      replies[static_cast<size_t>(i)] = aslt::fakes::call_command("nexus_refresh_all", aslt::json::object(), own);
    });
  for (std::thread& t : threads) t.join();
  std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  return Outcome{server.requests().size() - before, took.count(), std::move(replies)};
}

void print_row(const char* what, const Outcome& o) {
  std::printf("%-44s %9zu %9.1f   %s", what, o.requests, o.seconds, o.replies.empty() ? "" : describe(o.replies[0]).c_str());
  for (size_t i = 1; i < o.replies.size(); ++i) std::printf(" | %s", describe(o.replies[i]).c_str());
  std::printf("\n");
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  const size_t mods = argc > 1 ? static_cast<size_t>(std::max(1, std::atoi(argv[1]))) : 500;
  aslt::TempDir root;
  if (!root.create("/var/tmp", "asltmm-bench-").ok()) return 1;
  const fs::path home = root.path() / "home";
  fs::create_directories(home / ".local" / "share");
  ::setenv("HOME", home.c_str(), 1);
  ::setenv("XDG_DATA_HOME", (home / ".local" / "share").c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
  ::setenv("XDG_CACHE_HOME", (home / ".cache").c_str(), 1);

  FakeNexusServer server;
  server.set_accepted_key(kKey);
  ::setenv("ASLTMM_NEXUS_API_BASE", server.base_url().c_str(), 1);
  const fs::path game = root.path() / "game";
  for (size_t i = 1; i <= mods; ++i) {
    const std::string name = "Mod" + std::to_string(i);
    const fs::path dir = game / "mods" / name;
    fs::create_directories(dir);
    std::ofstream(dir / "manifest.json") << R"({"id":"m)" << i << R"(","name":")" << name << R"(","version":"1.0"})";
    std::ofstream(dir / ".asltmm.nexus") << R"({"domain":"ashenlattice","modId":)" << i << R"(,"boundAt":"1"})";
    server.add_mod("ashenlattice", i, FakeNexusServer::sample_mod(i, name, "1.1"));
    server.set_files("ashenlattice", i,
                     FakeNexusServer::files_reply({FakeNexusServer::sample_file(1000 + i, name, "1.1", 1700000000)}));
  }

  aslt::fakes::FakeCredentialStore store;
  store.key = kKey;
  aslt::Platform platform{nullptr, nullptr, &store};
  aslt::AppState state;
  state.game_path = game.string();
  aslt::CommandContext ctx{&state, &platform, nullptr, nullptr};

  std::printf("%zu bound mods, pause 250 ms after each\n", mods);
  std::printf("%-44s %9s %9s   %s\n", "case", "requests", "seconds", "replies");
  print_row("three checks started together", run_checks(server, ctx, 3));
  print_row("one check alone", run_checks(server, ctx, 1));
  std::printf("%-44s %9zu %9.1f\n", "floor: 2 requests and 250 ms per mod", 2 * mods, 0.25 * static_cast<double>(mods));

  // From here on the quota is spent after kQuota more API requests.
  std::atomic<size_t> served{0};
  server.set_handler([&](const aslt::fakes::FakeHttpRequest&) -> std::optional<FakeHttpReply> {
    if (served.fetch_add(1) < kQuota) return std::nullopt;
    FakeHttpReply reply = FakeHttpReply::json_body(429, aslt::json{{"message", "Rate limit exceeded"}});
    reply.headers = {{"Retry-After", "3600"}, {"x-rl-hourly-remaining", "0"}, {"x-rl-daily-remaining", "0"}};
    return reply;
  });
  print_row("quota spent after 40 requests: first check", run_checks(server, ctx, 1));
  print_row("quota spent: the next check", run_checks(server, ctx, 1));
  return 0;
}
