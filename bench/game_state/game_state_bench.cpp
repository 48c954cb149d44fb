// Times game_get_state (one complete look at /proc) with 500 extra processes running, beside `ps -e -o comm=`
// listing the same processes, in the same run.   bench_game_state [runs]   (default 20)
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "lib/app_state.h"
#include "lib/dispatcher.h"
#include "main/command_table.h"
#include "platform/platform.h"
#include "platform/process.h"
#include "platform/process_list_linux.h"

using Clock = std::chrono::steady_clock;

namespace {

// How many `sleep 600` children are started so that /proc holds about 500 more process entries
// during the timing.
constexpr int kExtra = 500;

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  // Takes the upper middle for an even count: with 20 runs it returns the 11th smallest. Callers
  // pass at least 5 values.
  return v[v.size() / 2];
}

size_t proc_entries() {
  size_t n = 0;
  for (const auto& e : std::filesystem::directory_iterator("/proc")) {
    const std::string name = e.path().filename().string();
    // Only all-digit names count, since those are the process directories. Entries such as "self"
    // are skipped.
    n += !name.empty() && std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
  }
  return n;
}

}  // namespace

int main(int argc, char** argv) {
  // A given count is raised to at least 5, and a non-numeric argument (atoi gives 0) also becomes
  // 5.
  int runs = argc > 1 ? std::max(5, std::atoi(argv[1])) : 20;
  std::vector<int> extra;
  for (int i = 0; i < kExtra; ++i)
    if (std::optional<int> pid = aslt::spawn_process(aslt::ProcessSpec{{"sleep", "600"}})) extra.push_back(*pid);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));

  aslt::AppState state;
  aslt::ProcProcessList processes;
  aslt::Platform platform;
  platform.processes = &processes;
  aslt::CommandContext ctx;
  ctx.state = &state;
  ctx.platform = &platform;
  aslt::Dispatcher dispatcher(aslt::command_table(), ctx);
  std::string reply;
  auto check_once = [&] {
    auto start = Clock::now();
    dispatcher.invoke_handler(aslt::Call{"game_get_state", aslt::json::object()},
                              [&](aslt::Reply r) { reply = r.value.get<std::string>(); });
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  };
  auto ps_once = [] {
    aslt::ProcessResult r = aslt::run_process(aslt::ProcessSpec{{"ps", "-e", "-o", "comm="}});
    return r.seconds * 1000;
  };

  // One untimed call of each before the loop, so the timed rounds do not include first-use costs.
  check_once();
  ps_once();
  std::vector<double> ours, ps;
  // Ours and ps alternate within each round, so both see the same system load.
  for (int i = 0; i < runs; ++i) {
    ours.push_back(check_once());
    ps.push_back(ps_once());
  }
  // Counted before the kill, so the extras are included.
  size_t listed = proc_entries();
  for (int pid : extra) kill(pid, SIGKILL);
  // Reaping every killed child stops them from lingering as zombies.
  for (int pid : extra) waitpid(pid, nullptr, 0);

  double o = median(ours), p = median(ps);
  std::printf("processes: %zu (%zu extra)\n", listed, extra.size());
  std::printf("game_get_state: median %.2f ms of %d runs (reply \"%s\")\n", o, runs, reply.c_str());
  std::printf("ps -e -o comm=: median %.2f ms of %d runs\n", p, runs);
  // Below 0.5 means game_get_state took under half of ps's time, e.g. 3 ms against 8 ms gives
  // 0.38.
  std::printf("ratio: %.2f (goal at most 0.5)\n", o / p);
  return 0;
}
