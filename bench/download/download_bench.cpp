// The resumable download beside `curl -o`, measured in the same run.
//
//   bench_download [runs]        (default 5, at least 5)
//
// Serves a file of random bytes (1 GiB, and 64 MiB for the memory comparison) from the tests' fake download server
// over loopback and fetches it with download_to_temp and with `curl -s -o` of the same address, alternating, after
// one warm-up run of each (so the file is in the page cache). Every fetch is a child process, so its time and peak
// memory (maximum resident set) are its own. Prints the medians, their ratio, the peak memory of each, and the
// body bytes the server sent per fetch. Then one download of each size whose connection the server drops at half
// the file: the bytes served must equal the file's size (nothing fetched twice) and the MD5 must match.
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fakes/fake_download_server.h"
#include "lib/command.h"
#include "nexus/download.h"
#include "nexus/file_digest.h"
#include "../corpus/mod_corpus.h"
#include "platform/process.h"
#include "util/temp_dir.h"

namespace fs = std::filesystem;

namespace {

using bench::RunResult;
using bench::median;
using bench::write_random_file;

// The child: one download_to_temp as a job would run it; prints the file's path.
int fetch_once(const std::string& url, const std::string& cache) {
  aslt::CommandContext ctx;
  aslt::DownloadEnv env = aslt::real_download_env(ctx);
  env.cache_dir = cache;
  env.log = [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); };
  aslt::DownloadResult r = aslt::download_to_temp(env, "bench-key", url, "bench.bin");
  if (!r.ok()) {
    std::fprintf(stderr, "download failed: %s\n", r.failure.message.c_str());
    return 1;
  }
  std::printf("%s\n", r.path->c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--fetch") return fetch_once(argv[2], argv[3]);
  int runs = std::max(5, argc > 1 ? std::atoi(argv[1]) : 5);
  std::string self = fs::read_symlink("/proc/self/exe").string();
  aslt::TempDir root;
  if (!root.create("/var/tmp", "asltmm-bench-").ok()) return 1;
  const std::string cache = (root.path() / "cache").string();
  const std::string curl_out = (root.path() / "curl.out").string();

  aslt::fakes::FakeDownloadServer server;
  std::printf("%-8s %10s %10s %8s %12s %12s %14s   (median of %d runs each)\n", "file", "ours s", "curl s", "ratio",
              "ours peak", "curl peak", "served/fetch", runs);
  for (uint64_t mib : {uint64_t{1024}, uint64_t{64}}) {
    const uint64_t bytes = mib << 20;
    const fs::path data = root.path() / ("data-" + std::to_string(mib) + ".bin");
    write_random_file(data, bytes);
    const std::string path = "/" + data.filename().string();
    server.add_file(path, data);
    const std::string url = server.url(path);
    const std::vector<std::string> ours_argv = {self, "--fetch", url, cache};
    const std::vector<std::string> curl_argv = {"curl", "-s", "-o", curl_out, url};

    // Warm-up, then alternating runs.
    if (bench::run_captured(ours_argv).exit_code != 0 || bench::run_captured(curl_argv).exit_code != 0) return 1;
    std::vector<double> ours, ref;
    long ours_peak = 0, ref_peak = 0;
    uint64_t served_max = 0;
    for (int i = 0; i < runs; ++i) {
      const uint64_t before = server.body_bytes_sent();
      RunResult a = bench::run_captured(ours_argv);
      server.wait_idle();
      served_max = std::max(served_max, server.body_bytes_sent() - before);
      RunResult b = bench::run_captured(curl_argv);
      if (a.exit_code != 0 || b.exit_code != 0) return 1;
      ours.push_back(a.seconds);
      ref.push_back(b.seconds);
      ours_peak = std::max(ours_peak, a.peak_kb);
      ref_peak = std::max(ref_peak, b.peak_kb);
    }
    double o = median(ours), r = median(ref);
    std::printf("%5lu MiB %10.3f %10.3f %8.3f %9ld KB %9ld KB %14llu\n", static_cast<unsigned long>(mib), o, r,
                o / r, ours_peak, ref_peak, static_cast<unsigned long long>(served_max));
    std::fflush(stdout);

    // Dropped at half the file, resumed by range.
    aslt::fakes::DownloadBehaviour drop;
    drop.drop_after = bytes / 2;
    server.set_behaviour(path, drop);
    const uint64_t before = server.body_bytes_sent();
    RunResult dropped = bench::run_captured(ours_argv);
    server.wait_idle();
    const uint64_t served = server.body_bytes_sent() - before;
    std::string file = dropped.out.substr(0, dropped.out.find('\n'));
    const std::string want = aslt::file_md5_hex(data).value_or("?");
    const std::string got = aslt::file_md5_hex(file).value_or("-");
    std::printf("%5lu MiB dropped at %llu: %s in %.3f s, peak %ld KB, served %llu of %llu bytes, MD5 %s (%s)\n",
                static_cast<unsigned long>(mib), static_cast<unsigned long long>(bytes / 2),
                dropped.exit_code == 0 ? "resumed" : "FAILED", dropped.seconds, dropped.peak_kb,
                static_cast<unsigned long long>(served), static_cast<unsigned long long>(bytes),
                want == got ? "matches" : "DIFFERS", got.c_str());
    std::fflush(stdout);
    server.set_behaviour(path, {});
    fs::remove(data);
  }
  return 0;
}
