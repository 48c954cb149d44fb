#pragma once
// Start-up measurement: when ASLTMM_BENCH_FCP=1, reports the time from the process's start to the page's first
// contentful paint on standard output ("first-contentful-paint-ms <n>") and ends the process.
#include <webkit2/webkit2.h>

#include <cstdint>

namespace aslt {

// Notes the process's start; call first thing in main().
void mark_process_start();

// Watches the view when the environment asks for it; otherwise does nothing.
void watch_first_paint(WebKitWebView* view);

}  // namespace aslt
