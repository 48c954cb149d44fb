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

#include "../corpus/game_corpus.h"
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
  bench::Library lib(root, "library");
  fs::create_directories(lib.game);
  bench::write_file(lib.logs / bench::kGameLogName, log_bytes);
  return lib.game;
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
  std::string log = bench::generate_game_log(kLogBytes);
  fs::path big_game = make_game(root / "big", log);
  fs::path tail_game = make_game(root / "tail", log.substr(log.size() - kTailBytes));
  fs::path tail_file = bench::Library(root / "tail", "library").logs / bench::kGameLogName;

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
