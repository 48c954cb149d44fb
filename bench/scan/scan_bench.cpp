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

#include "lib/app_state.h"
#include "lib/dispatcher.h"
#include "lib/startup.h"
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

// A picture's worth of bytes that Base64 cannot shortcut.
std::string cover_bytes(int seed) {
  std::string bytes(200 * 1024, '\0');
  uint32_t x = 2463534242u + static_cast<uint32_t>(seed);
  for (char& c : bytes) {
    x ^= x << 13, x ^= x >> 17, x ^= x << 5;
    c = static_cast<char>(x);
  }
  return bytes;
}

// 2,000 mods of about 12 entries each: folder mods in mods and mods_disabled, single-file mods, Workshop items.
// With covers, every tenth mod (single-file mods and a Workshop item among them) has a 200 KB cover, whose paths
// are added to covers.
size_t generate(const fs::path& game, const fs::path& workshop, std::vector<std::string>* covers = nullptr) {
  size_t entries = 0;
  auto cover = [&](const fs::path& path, int i) {
    if (!covers || i % 10 != 0) return;
    write(path, cover_bytes(i));
    covers->push_back(path.string());
    ++entries;
  };
  for (int i = 0; i < 2000; ++i) {
    if (i % 50 == 0) {  // single-file mods
      fs::path dir = game / (i % 100 == 0 ? "mods" : "mods_disabled");
      std::string stem = "Single" + std::to_string(i);
      write(dir / (stem + ".json"), manifest(i));
      write(dir / (stem + ".dll"), std::string(4096, 'x'));
      write(dir / (stem + ".pck"), std::string(4096, 'x'));
      cover(dir / (stem + ".cover.png"), i);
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
    cover(mod / "cover.png", i);
    entries += 1 + 11;
  }
  return entries;
}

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

// A game of its own for each corpus: <root>/<name>/steamapps/{common/Ashen Lattice,workshop/content/2417736}.
struct Library {
  fs::path game, workshop;
  Library(const fs::path& root, const std::string& name)
      : game(root / name / "steamapps" / "common" / "Ashen Lattice"),
        workshop(root / name / "steamapps" / "workshop" / "content" / "2417736") {}
};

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
  size_t entries = generate(plain.game, plain.workshop);
  std::vector<std::string> covers;
  generate(covered.game, covered.workshop, &covers);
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
