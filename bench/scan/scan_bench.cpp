// Times mods_scan over a generated game of 2,000 mods beside `find` walking the same folders and reading every
// manifest, in the same run. Usage: bench_scan [runs]   (default 15; warm cache: one untimed run of each first)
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
#include <string>
#include <vector>

#include "lib/app_state.h"
#include "lib/dispatcher.h"
#include "main/command_table.h"
#include "util/temp_dir.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

extern char** environ;

namespace {

void write(const fs::path& p, const std::string& content) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << content;
}

std::string manifest(int i) {
  std::string description(820, 'd');
  return "{\n  \"id\": \"mod-" + std::to_string(i) + "\",\n  \"name\": \"Mod " + std::to_string(i) +
         "\",\n  \"author\": \"Bench\",\n  \"version\": \"1.0." + std::to_string(i % 10) +
         "\",\n  \"description\": \"" + description + "\",\n  \"dependencies\": [\"core\", \"lib\"],\n"
         "  \"affects_gameplay\": true\n}\n";
}

// 2,000 mods of about 12 entries each: folder mods in mods and mods_disabled, single-file mods, Workshop items.
size_t generate(const fs::path& game, const fs::path& workshop) {
  size_t entries = 0;
  for (int i = 0; i < 2000; ++i) {
    if (i % 50 == 0) {  // single-file mods
      fs::path dir = game / (i % 100 == 0 ? "mods" : "mods_disabled");
      std::string stem = "Single" + std::to_string(i);
      write(dir / (stem + ".json"), manifest(i));
      write(dir / (stem + ".dll"), std::string(4096, 'x'));
      write(dir / (stem + ".pck"), std::string(4096, 'x'));
      entries += 3;
      continue;
    }
    fs::path mod = i < 1990 ? game / (i % 4 == 0 ? "mods_disabled" : "mods") / ("Mod" + std::to_string(i))
                            : workshop / std::to_string(3000000000 + i);
    write(mod / "manifest.json", manifest(i));
    write(mod / ("Mod" + std::to_string(i) + ".dll"), std::string(8192, 'x'));
    write(mod / ("Mod" + std::to_string(i) + ".pck"), std::string(16384, 'x'));
    write(mod / "readme.txt", "readme");
    for (int k = 0; k < 7; ++k) write(mod / "assets" / ("a" + std::to_string(k) + ".png"), std::string(512, 'p'));
    entries += 1 + 11;
  }
  return entries;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double run_find(const std::vector<std::string>& dirs) {
  std::vector<std::string> argv_s = {"find"};
  argv_s.insert(argv_s.end(), dirs.begin(), dirs.end());
  for (const char* a : {"-name", "*.json", "-exec", "cat", "{}", "+"}) argv_s.push_back(a);
  std::vector<char*> argv;
  for (auto& s : argv_s) argv.push_back(s.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  auto start = Clock::now();
  pid_t pid;
  if (posix_spawnp(&pid, "find", &actions, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  posix_spawn_file_actions_destroy(&actions);
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  int runs = argc > 1 ? std::max(10, std::atoi(argv[1])) : 15;
  aslt::Result<fs::path> made = aslt::make_temp_dir(aslt::system_temp_dir(), "aslt-bench-scan-");
  if (!made) return 1;
  fs::path root = *made;
  fs::path home = root / "home";
  fs::path library = root / "library";
  fs::path game = library / "steamapps" / "common" / "Ashen Lattice";
  fs::path workshop = library / "steamapps" / "workshop" / "content" / "2417736";
  fs::create_directories(home);
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_DATA_HOME", (home / ".local" / "share").c_str(), 1);
  size_t entries = generate(game, workshop);

  aslt::AppState state;
  state.game_path = game.string();
  aslt::CommandContext ctx;
  ctx.state = &state;
  aslt::Dispatcher dispatcher(aslt::command_table(), ctx);
  size_t listed = 0;
  auto scan_once = [&] {
    auto start = Clock::now();
    dispatcher.invoke_handler(aslt::Call{"mods_scan", aslt::json::object()},
                              [&](aslt::Reply r) { listed = r.value.size(); });
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  };
  size_t unmanaged = 0;
  auto unmanaged_once = [&] {
    auto start = Clock::now();
    dispatcher.invoke_handler(aslt::Call{"mods_scan_unmanaged", aslt::json::object()},
                              [&](aslt::Reply r) { unmanaged = r.value.size(); });
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  };
  std::vector<std::string> dirs = {(game / "mods").string(), (game / "mods_disabled").string(), workshop.string()};

  scan_once();
  unmanaged_once();
  run_find(dirs);
  std::vector<double> scan_ms, find_ms, unmanaged_ms;
  for (int i = 0; i < runs; ++i) {
    scan_ms.push_back(scan_once());
    unmanaged_ms.push_back(unmanaged_once());
    find_ms.push_back(run_find(dirs));
  }
  double s = median(scan_ms), f = median(find_ms);
  std::printf("corpus: %zu entries, %zu mods listed\n", entries, listed);
  std::printf("mods_scan: median %.1f ms of %d runs\n", s, runs);
  std::printf("find + read manifests: median %.1f ms of %d runs\n", f, runs);
  std::printf("ratio: %.2f\n", s / f);
  double u = median(unmanaged_ms);
  std::printf("mods_scan_unmanaged: median %.1f ms of %d runs, %zu entries listed; ratio to mods_scan: %.2f\n", u, runs,
              unmanaged, u / s);
  std::error_code ec;
  fs::remove_all(root, ec);
  return 0;
}
