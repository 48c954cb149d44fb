// Times mods_scan over a generated game of 2,000 mods beside `find` walking the same folders and reading every
// manifest, in the same run; then the same game with a 200 KB cover on 200 of its mods beside the game without
// covers plus `base64` of the 200 cover files. Usage: bench_scan [runs]   (default 15; warm cache: one untimed run
// of each first)
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "../corpus/game_corpus.h"
#include "lib/app_state.h"
#include "lib/dispatcher.h"
#include "lib/startup.h"
#include "main/command_table.h"
#include "util/temp_dir.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

extern char** environ;

using bench::Library;

namespace {

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Runs a program found on PATH with its output dropped; the time it took in ms.
double run_quiet(std::vector<std::string> argv_s) {
  std::vector<char*> argv;
  for (auto& s : argv_s) argv.push_back(s.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  auto start = Clock::now();
  pid_t pid;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  posix_spawn_file_actions_destroy(&actions);
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double run_find(const std::vector<std::string>& dirs) {
  std::vector<std::string> argv = {"find"};
  argv.insert(argv.end(), dirs.begin(), dirs.end());
  for (const char* a : {"-name", "*.json", "-exec", "cat", "{}", "+"}) argv.push_back(a);
  return run_quiet(argv);
}

// Reads the files and encodes them all in one go, without line breaks.
double run_base64(const std::vector<std::string>& files) {
  std::vector<std::string> argv = {"sh", "-c", "cat \"$@\" | base64 -w0", "sh"};
  argv.insert(argv.end(), files.begin(), files.end());
  return run_quiet(argv);
}

// The same bytes as one file: base64 alone, without cat's reading of 200 files (which costs cat more than the
// encoding on some machines).
double run_base64_one_file(const fs::path& file) { return run_quiet({"base64", "-w0", file.string()}); }

}  // namespace

int main(int argc, char** argv) {
  int runs = argc > 1 ? std::max(10, std::atoi(argv[1])) : 15;
  aslt::tune_allocator();  // as the program does at its start
  aslt::Result<fs::path> made = aslt::make_temp_dir(aslt::system_temp_dir(), "aslt-bench-scan-");
  if (!made) return 1;
  fs::path root = *made;
  fs::path home = root / "home";
  Library plain(root, "library"), covered(root, "library-covers");
  fs::create_directories(home);
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_DATA_HOME", (home / ".local" / "share").c_str(), 1);
  size_t entries = bench::generate_game(plain);
  std::vector<std::string> covers;
  bench::generate_game(covered, &covers);
  fs::path all_covers = root / "covers.bin";
  {
    std::ofstream out(all_covers, std::ios::binary);
    for (const std::string& c : covers) out << std::ifstream(c, std::ios::binary).rdbuf();
  }

  // The scans through the command table, as the page calls them; each returns the time in ms.
  struct Scanner {
    aslt::AppState state;
    aslt::CommandContext ctx;
    std::optional<aslt::Dispatcher> dispatcher;
    size_t listed = 0, with_cover = 0, unmanaged = 0;
    explicit Scanner(const fs::path& game) {
      state.game_path = game.string();
      ctx.state = &state;
      dispatcher.emplace(aslt::command_table(), ctx);
    }
    double scan() {
      return timed("mods_scan", [&](aslt::Reply r) {
        listed = r.value.size();
        with_cover = 0;
        for (const aslt::ojson& m : r.value) with_cover += m.contains("coverImage");
      });
    }
    double scan_unmanaged() {
      return timed("mods_scan_unmanaged", [&](aslt::Reply r) { unmanaged = r.value.size(); });
    }
    double timed(const char* command, const std::function<void(aslt::Reply)>& on_reply) {
      auto start = Clock::now();
      dispatcher->invoke_handler(aslt::Call{command, aslt::json::object()}, on_reply);
      return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    }
  };
  Scanner scanner(plain.game), cover_scanner(covered.game);
  std::vector<std::string> dirs = {(plain.game / "mods").string(), (plain.game / "mods_disabled").string(),
                                   plain.workshop.string()};

  scanner.scan();
  scanner.scan_unmanaged();
  cover_scanner.scan();
  run_find(dirs);
  run_base64(covers);
  run_base64_one_file(all_covers);
  std::vector<double> scan_ms, unmanaged_ms, find_ms, cover_scan_ms, base64_ms, reference_ms, one_file_ms,
      strict_reference_ms;
  for (int i = 0; i < runs; ++i) {
    scan_ms.push_back(scanner.scan());
    unmanaged_ms.push_back(scanner.scan_unmanaged());
    find_ms.push_back(run_find(dirs));
    cover_scan_ms.push_back(cover_scanner.scan());
    base64_ms.push_back(run_base64(covers));
    one_file_ms.push_back(run_base64_one_file(all_covers));
    reference_ms.push_back(scan_ms.back() + base64_ms.back());
    strict_reference_ms.push_back(scan_ms.back() + one_file_ms.back());
  }
  double s = median(scan_ms), f = median(find_ms);
  std::printf("corpus: %zu entries, %zu mods listed\n", entries, scanner.listed);
  std::printf("mods_scan: median %.1f ms of %d runs\n", s, runs);
  std::printf("find + read manifests: median %.1f ms of %d runs\n", f, runs);
  std::printf("ratio: %.2f\n", s / f);
  double u = median(unmanaged_ms);
  std::printf("mods_scan_unmanaged: median %.1f ms of %d runs, %zu entries listed; ratio to mods_scan: %.2f\n", u, runs,
              scanner.unmanaged, u / s);
  double c = median(cover_scan_ms), r = median(reference_ms), strict = median(strict_reference_ms);
  std::printf("covers: %zu files of 200 KB, %zu mods listed with a cover\n", covers.size(), cover_scanner.with_cover);
  std::printf("mods_scan with covers: median %.1f ms of %d runs\n", c, runs);
  std::printf("mods_scan without covers + `cat <covers> | base64 -w0`: median %.1f ms (the pipe alone %.1f ms)\n", r,
              median(base64_ms));
  std::printf("mods_scan without covers + `base64 -w0 <one file of the covers>`: median %.1f ms (base64 alone %.1f ms)\n",
              strict, median(one_file_ms));
  std::printf("cover ratio: %.2f (%.2f beside the one-file base64)\n", c / r, c / strict);
  std::error_code ec;
  fs::remove_all(root, ec);
  return 0;
}
