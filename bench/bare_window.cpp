// The reference for the start-up benchmark: a bare frameless GTK window with a WebKit view that loads one static
// page from a file and reports its first contentful paint like the program does.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>

#include "shell/paint_probe.h"

int main(int argc, char** argv) {
  aslt::mark_process_start();
  if (argc != 2) {
    std::fprintf(stderr, "usage: bare_window <file:// URI>\n");
    return 2;
  }
  gtk_init(&argc, &argv);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1400, 900);
  gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
  gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  GtkWidget* view = webkit_web_view_new();
  gtk_container_add(GTK_CONTAINER(window), view);
  aslt::watch_first_paint(WEBKIT_WEB_VIEW(view));
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[1]);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
