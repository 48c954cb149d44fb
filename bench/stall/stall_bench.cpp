// The longest stall of the main loop while the synchronous commands that run on the main thread do their work: a
// GLib timeout every few milliseconds records how late it fires, while the commands are called from the same loop
// through the command table and their replies are made into the text the shell hands to the page, as the shell
// does. Usage: bench_stall [runs]   (default 5; the install runs once)
//
// Corpus: a game of 2,000 mods (bench/corpus/game_corpus.h) with a 50 MB game log in its prefix, and a ZIP of
// about 200 MB shaped like 100 mods (bench/corpus/mod_corpus.h). Each figure: the probe's longest lateness during
// the call, the call's own time and the part of it that made the reply's text for the page, the longest of the runs. The loop alone (no call) shows the probe's own noise.
// Goal: no call but the install of the large archive stalls the loop for more than 100 ms.
#include <glib.h>
#include <jsc/jsc.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "../corpus/game_corpus.h"
#include "../corpus/mod_corpus.h"
#include "lib/app_state.h"
#include "lib/dispatcher.h"
#include "lib/startup.h"
#include "main/command_table.h"
#include "shell/envelope.h"
#include "shell/page_text.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kTickMs = 5;
constexpr int kQuietMs = 150;  // the loop runs alone this long before and after each call

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// One call as the page makes it; an empty command lets the loop run alone.
struct Step {
  std::string label;
  std::string command;
  aslt::json args;
};

struct Figure {
  double stall_ms = 0, call_ms = 0, reply_ms = 0;  // reply: the envelope's text and the page's string of it
  bool ok = true;
};

// The steps run in order on the default main loop, each after a quiet spell and followed by one; a timeout notes
// the longest time it fired after it was due, from the start of the spell before a call to the end of the one
// after it.
struct Run {
  aslt::Dispatcher* dispatcher;
  JSCContext* js;
  const std::vector<Step>* steps;
  std::vector<Figure> figures;
  GMainLoop* loop;
  size_t next = 0;
  Clock::time_point last_tick;
  double worst_ms = 0;
};

gboolean tick(gpointer data) {
  auto* r = static_cast<Run*>(data);
  auto now = Clock::now();
  r->worst_ms = std::max(r->worst_ms, ms(now - r->last_tick) - kTickMs);
  r->last_tick = now;
  return G_SOURCE_CONTINUE;
}

gboolean call_step(gpointer data);

gboolean finish_step(gpointer data) {
  auto* r = static_cast<Run*>(data);
  r->figures[r->next].stall_ms = r->worst_ms;
  if (++r->next == r->steps->size()) {
    g_main_loop_quit(r->loop);
    return G_SOURCE_REMOVE;
  }
  r->worst_ms = 0;
  g_timeout_add(kQuietMs, call_step, r);
  return G_SOURCE_REMOVE;
}

gboolean call_step(gpointer data) {
  auto* r = static_cast<Run*>(data);
  const Step& s = (*r->steps)[r->next];
  Figure& f = r->figures[r->next];
  auto start = Clock::now();
  if (!s.command.empty()) {
    bool ok = false;
    bool found = r->dispatcher->invoke_handler(aslt::Call{s.command, s.args}, [&](aslt::Reply reply) {
      const aslt::ojson& v = reply.value;
      ok = reply.resolved && !(v.is_object() && v.contains("success") && v["success"] == false);
      // what the shell does with a reply on the main thread: the envelope's text, then a string of the page's
      auto made = Clock::now();
      JSCValue* text = aslt::page_text_value(r->js, aslt::reply_envelope(reply));
      g_object_unref(text);
      f.reply_ms = ms(Clock::now() - made);
    });
    f.ok = found && ok;
  }
  f.call_ms = ms(Clock::now() - start);
  g_timeout_add(kQuietMs, finish_step, r);
  return G_SOURCE_REMOVE;
}

std::vector<Figure> run_on_loop(aslt::Dispatcher& dispatcher, const std::vector<Step>& steps) {
  Run run{&dispatcher, jsc_context_new(), &steps, std::vector<Figure>(steps.size()), g_main_loop_new(nullptr, FALSE),
          0, Clock::now(), 0};
  guint probe = g_timeout_add(kTickMs, tick, &run);
  g_timeout_add(kQuietMs, call_step, &run);
  g_main_loop_run(run.loop);
  g_source_remove(probe);
  g_main_loop_unref(run.loop);
  g_object_unref(run.js);
  return run.figures;
}

aslt::json folder_mod(const std::string& name, bool enabled) {
  return {{"modInfo", {{"isFolder", true}, {"folderName", name}, {"enabled", enabled}}}};
}

}  // namespace

int main(int argc, char** argv) {
  int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  aslt::tune_allocator();  // as the program does at its start
  std::optional<fs::path> made = bench::scratch_with_home("asltmm-bench-stall-");
  if (!made) return 1;
  fs::path root = *made;

  std::fprintf(stderr, "making the corpus in %s\n", root.c_str());
  bench::Library lib(root, "library");
  bench::generate_game(lib);
  bench::write_file(lib.logs / bench::kGameLogName, bench::generate_game_log(50u * 1000 * 1000));
  bench::write_corpus(root / "corpus", 200);
  std::vector<std::string> pack = {"zip", "-q", "-r", "-1", (root / "mods.zip").string()};
  for (const auto& e : fs::directory_iterator(root / "corpus")) pack.push_back(e.path().filename().string());
  if (bench::run(pack, root / "corpus").exit_code != 0) {
    std::fprintf(stderr, "zip failed\n");
    return 1;
  }
  fs::remove_all(root / "corpus");
  double zip_mb = static_cast<double>(fs::file_size(root / "mods.zip")) / 1048576.0;

  aslt::AppState state;
  state.game_path = lib.game.string();
  aslt::CommandContext ctx;
  ctx.state = &state;
  aslt::Dispatcher dispatcher(aslt::command_table(), ctx);

  // Mod1 is an enabled folder mod; each toggle flips it.
  std::vector<Step> steps;
  for (int i = 0; i < runs; ++i) steps.push_back({"main loop alone (probe noise)", "", aslt::json::object()});
  steps.push_back({"", "mods_scan", aslt::json::object()});  // warm-up, not counted
  for (int i = 0; i < runs; ++i) steps.push_back({"mods_scan, 2,000 mods", "mods_scan", aslt::json::object()});
  for (int i = 0; i < runs; ++i)
    steps.push_back({"mods_toggle of one mod (rescans the 2,000)", "mods_toggle", folder_mod("Mod1", i % 2 == 0)});
  for (int i = 0; i < runs; ++i)
    steps.push_back({"game_analyze_crash, 50 MB log", "game_analyze_crash", aslt::json::object()});
  char label[96];
  std::snprintf(label, sizeof label, "mods_install_drop, 200 MB of mods in one ZIP (%.0f MB)", zip_mb);
  steps.push_back({label, "mods_install_drop", {{"filePaths", {(root / "mods.zip").string()}}}});

  std::vector<Figure> figures = run_on_loop(dispatcher, steps);

  std::vector<std::string> order;
  std::map<std::string, Figure> worst;
  for (size_t i = 0; i < steps.size(); ++i) {
    if (steps[i].label.empty()) continue;
    if (!worst.count(steps[i].label)) order.push_back(steps[i].label);
    Figure& w = worst[steps[i].label];
    w.stall_ms = std::max(w.stall_ms, figures[i].stall_ms);
    w.call_ms = std::max(w.call_ms, figures[i].call_ms);
    w.reply_ms = std::max(w.reply_ms, figures[i].reply_ms);
    w.ok = w.ok && figures[i].ok;
  }
  std::printf("probe: a %d ms timeout on the main loop; the longest of %d runs (the install: one run)\n", kTickMs, runs);
  std::printf("%-52s %10s %10s %10s\n", "call", "stall ms", "call ms", "reply ms");
  for (const std::string& l : order) {
    const Figure& w = worst[l];
    std::printf("%-52s %10.1f %10.1f %10.1f%s\n", l.c_str(), w.stall_ms, w.call_ms, w.reply_ms,
                w.ok ? "" : "   (the call failed)");
  }
  double longest = 0;
  for (const std::string& l : order)
    if (l.rfind("mods_install_drop", 0) != 0) longest = std::max(longest, worst[l].stall_ms);
  std::printf("longest stall but the large install: %.1f ms (goal at most 100 ms)\n", longest);
  std::error_code ec;
  fs::remove_all(root, ec);
  return 0;
}
