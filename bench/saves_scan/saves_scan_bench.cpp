// saves_scan of a slot whose progress.save is hostile: just under the read limit and full of character records,
// beside the same scan of a slot with an ordinary save, both in the same run.
//
//   bench_saves_scan [MiB] [runs]      (default 64 and 3)
//
// Every run is a child process of its own under /usr/bin/time (its wall time and peak memory alone). In the child,
// a 5 ms GLib timeout notes how late it fires on the main loop while saves_scan is called from that loop through
// the command table, as the shell calls it, and its reply is made into the shell's text for the page on that loop.
// Figures: the call's time to its reply, the loop's longest stall, the child's peak memory and the reply's size;
// the medians of the times and the largest stall and peak of the runs.
#include <glib.h>
#include <jsc/jsc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../corpus/game_corpus.h"
#include "lib/app_state.h"
#include "lib/dispatcher.h"
#include "lib/startup.h"
#include "main/command_table.h"
#include "platform/process.h"
#include "shell/envelope.h"
#include "shell/page_text.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

const char* kDataDir = "steamapps/compatdata/2417736/pfx/drive_c/users/steamuser/AppData/Roaming/AshenLattice";
constexpr int kTickMs = 5;
constexpr int kQuietMs = 150;

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// A library whose saves root holds profile1 with that progress.save; returns the game path.
std::string make_library(const fs::path& library, const std::string& progress) {
  fs::path game = library / "steamapps" / "common" / "Ashen Lattice";
  fs::path saves = library / kDataDir / "steam" / "76561198000000001" / "profile1" / "saves";
  fs::create_directories(game);
  fs::create_directories(saves);
  std::ofstream(saves / "progress.save", std::ios::binary) << progress;
  std::ofstream(saves / "prefs.save", std::ios::binary) << "{\"volume\": 0.8}";
  return game.string();
}

// Character records, each with wins, up to `bytes` (the file stays valid JSON).
std::string hostile_progress(size_t bytes) {
  std::string out = "{\"current_score\": 1, \"character_stats\": [";
  const std::string tail = "{\"id\":\"CHARACTER.WARDEN\",\"total_wins\":1}]}";
  for (size_t i = 0; out.size() + tail.size() + 80 < bytes; ++i)
    out += "{\"id\":\"CHARACTER.MOD" + std::to_string(i) + "\",\"total_wins\":3,\"total_losses\":1},";
  return out + tail;
}

// What a player's save looks like: six characters and some hundred kilobytes of discoveries.
std::string ordinary_progress() {
  std::string out = "{\"total_playtime\": 7200, \"current_score\": 12345, \"discovered_cards\": [";
  for (int i = 0; i < 5000; ++i) out += "\"card_" + std::to_string(i) + "\",";
  out += "\"last\"], \"character_stats\": [";
  const char* ids[] = {"WARDEN", "SHADE", "MONARCH", "BONECALLER", "AUTOMATON", "ORACLE"};
  for (int i = 0; i < 6; ++i)
    out += std::string(i ? "," : "") + "{\"id\":\"CHARACTER." + ids[i] + "\",\"total_wins\":" + std::to_string(i + 1) +
           ",\"total_losses\":2,\"max_ascension\":3}";
  return out + "]}";
}

struct Child {
  aslt::Dispatcher* dispatcher;
  JSCContext* js;
  GMainLoop* loop;
  Clock::time_point last_tick, called;
  double worst_ms = 0, call_ms = 0;
  size_t reply_bytes = 0;
  bool ok = false;
};

gboolean tick(gpointer data) {
  auto* c = static_cast<Child*>(data);
  auto now = Clock::now();
  c->worst_ms = std::max(c->worst_ms, ms(now - c->last_tick) - kTickMs);
  c->last_tick = now;
  return G_SOURCE_CONTINUE;
}

gboolean quit(gpointer data) {
  g_main_loop_quit(static_cast<Child*>(data)->loop);
  return G_SOURCE_REMOVE;
}

struct Delivered {
  Child* child;
  aslt::Reply reply;
};

// On the main loop, as the shell hands a reply to the page.
gboolean deliver(gpointer data) {
  auto* d = static_cast<Delivered*>(data);
  Child* c = d->child;
  std::string text = aslt::reply_envelope(d->reply);
  g_object_unref(aslt::page_text_value(c->js, text));
  c->call_ms = ms(Clock::now() - c->called);
  c->reply_bytes = text.size();
  c->ok = d->reply.resolved;
  delete d;
  g_timeout_add(kQuietMs, quit, c);
  return G_SOURCE_REMOVE;
}

gboolean call_scan(gpointer data) {
  auto* c = static_cast<Child*>(data);
  c->called = Clock::now();
  c->dispatcher->invoke_handler(aslt::Call{"saves_scan", aslt::json::object()}, [c](aslt::Reply reply) {
    // A synchronous command replies here on the loop; an asynchronous one on a worker, and the reply goes to the
    // loop first, as the shell sends it.
    g_main_context_invoke(nullptr, deliver, new Delivered{c, std::move(reply)});
  });
  return G_SOURCE_REMOVE;
}

int run_child(const std::string& game_path) {
  aslt::tune_allocator();  // as the program does at its start
  aslt::AppState state;
  state.game_path = game_path;
  aslt::CommandContext ctx;
  ctx.state = &state;
  aslt::Dispatcher dispatcher(aslt::command_table(), ctx);
  Child c{&dispatcher, jsc_context_new(), g_main_loop_new(nullptr, FALSE), Clock::now(), Clock::now()};
  guint probe = g_timeout_add(kTickMs, tick, &c);
  g_timeout_add(kQuietMs, call_scan, &c);
  g_main_loop_run(c.loop);
  g_source_remove(probe);
  std::printf("%.1f %.1f %zu %d\n", c.call_ms, c.worst_ms, c.reply_bytes, c.ok ? 1 : 0);
  g_main_loop_unref(c.loop);
  g_object_unref(c.js);
  return c.ok ? 0 : 1;
}

struct Figure {
  std::vector<double> call_ms, wall_s;
  double stall_ms = 0;
  long peak_kb = 0;
  size_t reply_bytes = 0;
  bool ok = true;
};

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

Figure measure(const std::string& self, const std::string& game, const fs::path& scratch, int runs) {
  Figure f;
  for (int i = 0; i < runs; ++i) {
    fs::path report = scratch / "time.txt";
    aslt::ProcessSpec spec;
    spec.argv = {"/usr/bin/time", "-f", "%e %M", "-o", report.string(), self, "--child", game};
    spec.timeout_ms = 600000;
    aslt::ProcessResult r = aslt::run_process(spec);
    double call = 0, stall = 0, wall = 0;
    size_t bytes = 0;
    int ok = 0;
    long peak = 0;
    if (std::sscanf(r.out.c_str(), "%lf %lf %zu %d", &call, &stall, &bytes, &ok) != 4 || !ok) f.ok = false;
    std::ifstream(report) >> wall >> peak;
    f.call_ms.push_back(call);
    f.wall_s.push_back(r.seconds);
    f.stall_ms = std::max(f.stall_ms, stall);
    f.peak_kb = std::max(f.peak_kb, peak);
    f.reply_bytes = bytes;
  }
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--child") return run_child(argv[2]);
  size_t mib = argc > 1 ? static_cast<size_t>(std::max(1, std::atoi(argv[1]))) : 64;
  int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  std::optional<fs::path> made = bench::scratch_with_home("asltmm-bench-saves-scan-");
  if (!made) return 1;
  fs::path root = *made;
  std::string self = fs::canonical("/proc/self/exe").string();

  std::string hostile = hostile_progress(mib << 20);
  std::string ordinary = ordinary_progress();
  std::string hostile_game = make_library(root / "hostile", hostile);
  std::string ordinary_game = make_library(root / "ordinary", ordinary);

  std::printf("saves_scan, %d runs each: median time to the reply, longest main-loop stall, peak memory\n", runs);
  std::printf("%-58s %10s %10s %10s %12s\n", "slot", "call ms", "stall ms", "peak MB", "reply bytes");
  struct Row {
    std::string label, game;
  };
  char hostile_label[96], ordinary_label[96];
  std::snprintf(hostile_label, sizeof hostile_label, "hostile progress.save, %.1f MiB of character records",
                static_cast<double>(hostile.size()) / 1048576.0);
  std::snprintf(ordinary_label, sizeof ordinary_label, "ordinary progress.save, %.0f KB",
                static_cast<double>(ordinary.size()) / 1000.0);
  for (const Row& row : {Row{ordinary_label, ordinary_game}, Row{hostile_label, hostile_game}}) {
    Figure f = measure(self, row.game, root, runs);
    std::printf("%-58s %10.1f %10.1f %10.1f %12zu%s\n", row.label.c_str(), median(f.call_ms), f.stall_ms,
                static_cast<double>(f.peak_kb) / 1024.0, f.reply_bytes, f.ok ? "" : "   (a run failed)");
  }
  std::error_code ec;
  fs::remove_all(root, ec);
  return 0;
}
