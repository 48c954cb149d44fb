/*
 * Runs tasks on GLib's default main context.
 */
#include "platform/main_thread.h"

#include <glib.h>


namespace aslt {

void post_to_main(std::function<void()> task) {
  // The task moves to the heap because the C callback gets only a pointer; GLib's destroy callback
  // deletes it after it has run.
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


}  // namespace aslt
