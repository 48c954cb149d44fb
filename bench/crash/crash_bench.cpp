// Times game_analyze_crash on a generated game log beside grep counting the same things, in the same run.
//   bench_crash [runs]   (default 20)
// The corpus: a 50 MB log (CRLF lines, Chinese text, 5 % error lines, some warnings, mod load lines and manifest
// complaints) and a file of its last 512 KiB. Figures: the analysis of the 512 KiB file beside the sum of
// `grep -c -i -F` for each of the twelve crash patterns plus `grep -c -F` for "[ERROR]" and for "[WARN]"
// (median of the runs), and the analysis of the 50 MB log beside that of the 512 KiB file, time and peak memory.
// Each analysis series runs in a child process of its own, which reports its own peak memory (VmHWM: the resident
// high-water mark since its exec, so the generator's memory in the parent does not count).
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "game/crash_rules.h"
#include "lib/app_state.h"
#include "lib/dispatcher.h"
#include "main/command_table.h"
#include "platform/process.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr size_t kLogBytes = 50u * 1000 * 1000;
constexpr size_t kTailBytes = 524288;

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// A game folder in a Steam library whose prefix holds a logs folder with one rotated log.
fs::path make_game(const fs::path& root, const std::string& log_bytes) {
  fs::path library = root;
  fs::path logs = library / "steamapps" / "compatdata" / "2417736" / "pfx" / "drive_c" / "users" / "steamuser" /
                  "AppData" / "Roaming" / "AshenLattice" / "logs";
  fs::create_directories(logs);
  fs::create_directories(library / "steamapps" / "common" / "Ashen Lattice");
  std::ofstream(logs / "godot2024-05-01_10.00.00.log", std::ios::binary) << log_bytes;
  return library / "steamapps" / "common" / "Ashen Lattice";
}

std::string generate_log() {
  std::mt19937 rng(42);
  const char* chinese[] = {"玩家进入了新的区域，正在加载资源", "存档已自动保存到本地目录", "联机房间同步完成，等待其他玩家",
                           "渲染线程帧时间超过预算，降低阴影质量", "音频设备切换，重新初始化混音器"};
  std::string log;
  log.reserve(kLogBytes + 256);
  log += "Godot Engine v4.3.stable.official\r\nRelease Version: 1.4.2\r\nEngine Version: 4.3\r\n";
  for (int m = 0; m < 40; ++m)
    log += "[INFO] Finished mod initialization for 'Mod " + std::to_string(m) + "' (mod" + std::to_string(m) +
           ".id)\r\n";
  for (size_t n = 0; log.size() < kLogBytes; ++n) {
    int mod = static_cast<int>(rng() % 60);
    unsigned roll = rng() % 100;
    std::string ms = std::to_string(n % 1000000);
    if (roll < 5) {
      log += "[ERROR] 脚本错误 at res://mods/Mod" + std::to_string(mod) + "/Mod" + std::to_string(mod) +
             ".dll: NullReferenceException 在第 " + ms + " 行\r\n";
    } else if (roll < 8) {
      log += "[WARN] 资源加载缓慢: mods\\Mod" + std::to_string(mod) + "\\textures.pck (" + ms + " ms)\r\n";
    } else if (roll == 8 && rng() % 50 == 0) {
      log += "[ERROR] Mod manifest is missing the 'id' field: res://mods/Mod" + std::to_string(mod) +
             "/config.json\r\n";
    } else {
      log += "[INFO] " + ms + " " + chinese[rng() % 5] + " (Mod" + std::to_string(mod) + ")\r\n";
    }
  }
  log += "[ERROR] Unhandled exception: System.OutOfMemoryException: out of memory\r\n";
  return log;
}

// Child mode: runs the command `runs` times on the game and prints the median in ms and the report's counts.
int analyze(const std::string& game_path, int runs) {
  aslt::AppState state;
  state.game_path = game_path;
  aslt::CommandContext ctx;
  ctx.state = &state;
  aslt::Dispatcher dispatcher(aslt::command_table(), ctx);
  std::vector<double> times;
  aslt::ojson report;
  for (int i = 0; i < runs; ++i) {
    auto start = Clock::now();
    dispatcher.invoke_handler(aslt::Call{"game_analyze_crash", aslt::json::object()},
                              [&](aslt::Reply r) { report = std::move(r.value); });
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  long peak_kb = 0;
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0) peak_kb = std::atol(line.c_str() + 6);
  std::printf("%.3f %ld %llu %llu %zu %zu\n", median(times), peak_kb, report["errorCount"].get<unsigned long long>(),
              report["warnCount"].get<unsigned long long>(), report["issues"].size(), report["involvedMods"].size());
  return 0;
}

struct Series {
  double median_ms = 0;
  long peak_kb = 0;
  std::string counts;
};

Series run_series(const char* self, const fs::path& game, int runs) {
  aslt::ProcessSpec spec;
  spec.argv = {self, "--analyze", game.string(), std::to_string(runs)};
  aslt::ProcessResult r = aslt::run_process(spec);
  Series s;
  int used = 0;
  std::sscanf(r.out.c_str(), "%lf %ld %n", &s.median_ms, &s.peak_kb, &used);
  s.counts = r.out.substr(static_cast<size_t>(used));
  if (!s.counts.empty() && s.counts.back() == '\n') s.counts.pop_back();
  return s;
}

double grep_sum_ms(const fs::path& file) {
  double total = 0;
  auto run = [&](std::vector<std::string> argv) {
    argv.push_back(file.string());
    aslt::ProcessResult r = aslt::run_process(aslt::ProcessSpec{argv});
    total += r.seconds * 1000;
  };
  for (const aslt::CrashPattern& p : aslt::crash_patterns()) run({"grep", "-c", "-i", "-F", std::string(p.pattern)});
  run({"grep", "-c", "-F", "[ERROR]"});
  run({"grep", "-c", "-F", "[WARN]"});
  return total;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--analyze") return analyze(argv[2], std::atoi(argv[3]));
  int runs = argc > 1 ? std::max(5, std::atoi(argv[1])) : 20;

  std::string tmpl = (fs::temp_directory_path() / "aslt-bench-crash-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) return 1;
  fs::path root = tmpl;
  std::string log = generate_log();
  fs::path big_game = make_game(root / "big", log);
  fs::path tail_game = make_game(root / "tail", log.substr(log.size() - kTailBytes));
  fs::path tail_file = root / "tail" / "steamapps" / "compatdata" / "2417736" / "pfx" / "drive_c" / "users" /
                       "steamuser" / "AppData" / "Roaming" / "AshenLattice" / "logs" / "godot2024-05-01_10.00.00.log";

  grep_sum_ms(tail_file);  // warm the cache and the grep binary
  std::vector<double> grep_ms;
  for (int i = 0; i < runs; ++i) grep_ms.push_back(grep_sum_ms(tail_file));
  Series tail = run_series(argv[0], tail_game, runs);
  Series big = run_series(argv[0], big_game, runs);
  double g = median(grep_ms);

  std::printf("corpus: a %.1f MB log, and a file of its last %zu bytes\n", log.size() / 1e6, kTailBytes);
  std::printf("game_analyze_crash, 512 KiB file: median %.2f ms of %d runs, peak %ld KiB (errors warns issues mods: %s)\n",
              tail.median_ms, runs, tail.peak_kb, tail.counts.c_str());
  std::printf("grep x14 on that file (summed): median %.2f ms of %d runs\n", g, runs);
  std::printf("ratio analysis / grep: %.2f (goal at most 1.0)\n", tail.median_ms / g);
  std::printf("game_analyze_crash, 50 MB log: median %.2f ms of %d runs, peak %ld KiB (errors warns issues mods: %s)\n",
              big.median_ms, runs, big.peak_kb, big.counts.c_str());
  std::printf("ratio 50 MB / 512 KiB: time %.2f (goal at most 1.2), peak memory %.2f\n", big.median_ms / tail.median_ms,
              static_cast<double>(big.peak_kb) / static_cast<double>(tail.peak_kb));
  std::error_code ec;
  fs::remove_all(root, ec);
  return 0;
}
