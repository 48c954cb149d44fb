// The automatic match beside md5sum, measured in the same run.
//
//   bench_automatch [runs]        (default 7, at least 5)
//
// For a mod holding one file of random bytes (1 GiB, then 64 MiB), runs nexus_auto_bind against the fake Nexus Mods
// server, which knows the file's digest, and `md5sum` of the same file, alternating, after one warm-up run of each
// (so the file is in the page cache). Every run is a child process, so its time and peak memory (maximum resident
// set) are its own. Prints the medians, their ratio and the peak memory of each, and the time of the command alone
// inside our child (without the process start, which the program pays once and not per call).
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fakes/call_command.h"
#include "fakes/fake_credential_store.h"
#include "fakes/fake_nexus_server.h"
#include "platform/platform.h"
#include "../corpus/mod_corpus.h"
#include "platform/process.h"
#include "util/temp_dir.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kKey = "bench-nexus-key";
constexpr uint64_t kModId = 47;

using bench::RunResult;
using bench::median;
using bench::write_random_file;

// The child: one nexus_auto_bind of the mod, as the page would call it; fails unless the mod was matched.
int auto_bind_once(const std::string& game, const std::string& instance_key) {
  aslt::fakes::FakeCredentialStore store;
  store.key = kKey;
  aslt::Platform platform{nullptr, nullptr, &store};
  aslt::AppState state;
  state.game_path = game;
  aslt::CommandContext ctx{&state, &platform, nullptr, nullptr};
  auto start = std::chrono::steady_clock::now();
  aslt::Reply r = aslt::fakes::call_command("nexus_auto_bind", aslt::json{{"instanceKey", instance_key}}, ctx);
  std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  if (!r.resolved || r.value["matchedModId"] != kModId) {
    std::fprintf(stderr, "no match: %s\n", r.value.dump().c_str());
    return 1;
  }
  std::printf("%.6f\n", took.count());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--auto-bind") return auto_bind_once(argv[2], argv[3]);
  int runs = std::max(5, argc > 1 ? std::atoi(argv[1]) : 7);
  std::string self = fs::read_symlink("/proc/self/exe").string();
  aslt::TempDir root;
  if (!root.create("/var/tmp", "asltmm-bench-").ok()) return 1;

  // The children get a home of their own (settings, no Steam) and the fake server's address.
  const fs::path home = root.path() / "home";
  fs::create_directories(home / ".local" / "share");
  aslt::fakes::FakeNexusServer server;
  server.set_accepted_key(kKey);
  server.add_mod("ashenlattice", kModId, aslt::fakes::FakeNexusServer::sample_mod(kModId, "Big Mod", "1.0"));
  const std::map<std::string, std::optional<std::string>> env = {
      {"HOME", home.string()},
      {"XDG_DATA_HOME", (home / ".local" / "share").string()},
      {"XDG_CONFIG_HOME", (home / ".config").string()},
      {"XDG_CACHE_HOME", (home / ".cache").string()},
      {"ASLTMM_NEXUS_API_BASE", server.base_url()},
  };

  std::printf("%-8s %10s %10s %8s %12s %12s %10s   (median of %d runs each)\n", "file", "ours s", "md5sum s",
              "ratio", "ours peak", "md5sum peak", "command s", runs);
  for (uint64_t mib : {uint64_t{1024}, uint64_t{64}}) {
    const fs::path game = root.path() / ("game-" + std::to_string(mib));
    const fs::path mod = game / "mods" / "Big";
    fs::create_directories(mod);
    std::ofstream(mod / "manifest.json") << R"({"id":"big","name":"Big Mod","version":"1.0"})";
    const fs::path data = mod / "data.pck";
    write_random_file(data, mib << 20);

    RunResult warm_ref = bench::run_captured({"md5sum", data.string()}, {});
    const std::string digest = warm_ref.out.substr(0, 32);
    server.add_md5("ashenlattice", digest,
                   aslt::fakes::FakeNexusServer::md5_results(
                       aslt::fakes::FakeNexusServer::sample_mod(kModId, "Big Mod", "1.0"), 1, digest));
    const std::vector<std::string> ours_argv = {self, "--auto-bind", game.string(), mod.string()};
    if (bench::run_captured(ours_argv, env).exit_code != 0) return 1;

    std::vector<double> ours, ref, command;
    long ours_peak = 0, ref_peak = 0;
    for (int i = 0; i < runs; ++i) {
      RunResult a = bench::run_captured(ours_argv, env);
      RunResult b = bench::run_captured({"md5sum", data.string()}, {});
      if (a.exit_code != 0 || b.exit_code != 0) return 1;
      ours.push_back(a.seconds);
      ref.push_back(b.seconds);
      command.push_back(std::atof(a.out.c_str()));
      ours_peak = std::max(ours_peak, a.peak_kb);
      ref_peak = std::max(ref_peak, b.peak_kb);
    }
    double o = median(ours), r = median(ref);
    std::printf("%5lu MiB %10.3f %10.3f %8.3f %9ld KB %9ld KB %10.3f\n", static_cast<unsigned long>(mib), o, r,
                o / r, ours_peak, ref_peak, median(command));
    std::fflush(stdout);
    fs::remove_all(game);
  }
  return 0;
}
