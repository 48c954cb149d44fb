#pragma once
// Running work on the main thread, where the window, the web view and the native dialogs live. The desktop
// backend posts to the GTK main loop.
#include <functional>

namespace aslt {

// Queues the task on the main loop; returns at once.
void post_to_main(std::function<void()> task);
// True on the thread that runs the main loop.
bool on_main_thread();

}  // namespace aslt
