#pragma once
// Runs work on the GTK main thread from any thread.
#include <functional>

namespace aslt {

// Queues the task on the main loop; returns at once.
void post_to_main(std::function<void()> task);
// True on the thread that runs the GTK main loop.
bool on_main_thread();

}  // namespace aslt
