#pragma once
// Start-up measurement: when ASLTMM_BENCH_FCP=1, reports the time from the process's start to the page's first
// contentful paint on standard output ("first-contentful-paint-ms <n>") and ends the process.
#include <webkit2/webkit2.h>

#include <cstdint>

namespace aslt {

// Milliseconds since the epoch, taken as early in main() as possible.
int64_t process_start_epoch_ms();
void mark_process_start();

// Watches the view when the environment asks for it; otherwise does nothing.
void watch_first_paint(WebKitWebView* view);

}  // namespace aslt
