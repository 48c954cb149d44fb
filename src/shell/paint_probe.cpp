/*
 * Measures start-up for benchmarking. main records the epoch time. Once the page has finished
 * loading, an async script reports the page's time origin and first contentful paint, which are
 * printed relative to that start before the process exits.
 */
#include "shell/paint_probe.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace aslt {
namespace {

// Epoch milliseconds saved by mark_process_start; while it is still zero, the printed figures are
// absolute epoch times.
int64_t start_ms = 0;

int64_t now_epoch_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Resolves with the absolute times (epoch ms) of the page's time origin (the start of its navigation) and of its
// first contentful paint, waiting for the paint if need be.
const char* kProbe = R"JS(
  return await new Promise((resolve) => {
    const find = () => performance.getEntriesByType('paint').find((e) => e.name === 'first-contentful-paint');
    const done = (e) => resolve([performance.timeOrigin, performance.timeOrigin + e.startTime]);
    const e = find();
    if (e) return done(e);
    new PerformanceObserver((list) => {
      const f = list.getEntries().find((x) => x.name === 'first-contentful-paint');
      if (f) done(f);
    }).observe({ type: 'paint', buffered: true });
  });)JS";

// A failed script prints an error line and exits with status 1, and success exits with 0; _Exit
// skips normal teardown, so stdout is flushed first.
void on_probe(GObject* src, GAsyncResult* res, gpointer) {
  GError* err = nullptr;
  JSCValue* v = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(src), res, &err);
  if (!v) {
    std::printf("first-contentful-paint-error %s\n", err ? err->message : "?");
    std::fflush(stdout);
    std::_Exit(1);
  }
  JSCValue* origin = jsc_value_object_get_property_at_index(v, 0);
  JSCValue* paint = jsc_value_object_get_property_at_index(v, 1);
  const double start = static_cast<double>(start_ms);
  std::printf("navigation-start-ms %.1f\n", jsc_value_to_double(origin) - start);
  // For a start at 1000 ms and a paint at 1350.2 ms since the epoch, this prints
  // first-contentful-paint-ms 350.2.
  std::printf("first-contentful-paint-ms %.1f\n", jsc_value_to_double(paint) - start);
  std::fflush(stdout);
  std::_Exit(0);
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  // Only the finished load starts the probe; the earlier load events are ignored.
  if (event != WEBKIT_LOAD_FINISHED) return;
  webkit_web_view_call_async_javascript_function(view, kProbe, -1, nullptr, nullptr, nullptr, nullptr, on_probe,
                                                 nullptr);
}

}  // namespace

void mark_process_start() { start_ms = now_epoch_ms(); }

void watch_first_paint(WebKitWebView* view) {
  const char* v = std::getenv("ASLTMM_BENCH_FCP");
  if (!v || std::strcmp(v, "1") != 0) return;
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
}

}  // namespace aslt
