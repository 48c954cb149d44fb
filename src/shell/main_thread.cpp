/*
 * Hands closures to GLib's default main context so they run on the thread that owns it, either
 * queued or with the caller blocking until they have run.
 */
#include "shell/main_thread.h"

#include <glib.h>

#include <condition_variable>
#include <mutex>

namespace aslt {

void post_to_main(std::function<void()> task) {
  // GLib keeps only a pointer, so the task lives on the heap; the destroy callback deletes it
  // after its single run.
  auto* heap = new std::function<void()>(std::move(task));
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      heap, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

bool on_main_thread() { return g_main_context_is_owner(g_main_context_default()); }

void run_on_main_and_wait(std::function<void()> task) {
  // Queueing and waiting from the main thread would block the very loop that must run the task, so
  // the task runs inline.
  if (on_main_thread()) {
    task();
    return;
  }
  std::mutex m;
  std::condition_variable cv;
  bool done = false;
  post_to_main([&] {
    task();
    std::lock_guard<std::mutex> g(m);
    done = true;
    cv.notify_one();
  });
  std::unique_lock<std::mutex> g(m);
  cv.wait(g, [&] { return done; });
}

}  // namespace aslt
