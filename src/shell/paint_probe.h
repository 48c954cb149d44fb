#pragma once
// Start-up measurement: when ASLTMM_BENCH_FCP=1, reports the times from the process's start to the start of the
// page's navigation and to its first contentful paint on standard output ("navigation-start-ms <n>",
// "first-contentful-paint-ms <n>") and ends the process.
#include <webkit2/webkit2.h>

#include <cstdint>

namespace aslt {

// Notes the process's start; call first thing in main().
void mark_process_start();

// Watches the view when the environment asks for it; otherwise does nothing.
void watch_first_paint(WebKitWebView* view);

}  // namespace aslt
