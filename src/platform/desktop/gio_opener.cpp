/*
 * Opens an address with its default handler through GIO. A file is shown by asking the session
 * bus's FileManager1 service to select it; if that call does not succeed, the folder holding the
 * file is opened instead.
 */
#include "platform/desktop/gio_opener.h"

#include <gio/gio.h>

#include <filesystem>

namespace aslt {

Status GioOpener::open_uri(const std::string& uri) {
  GError* err = nullptr;
  // err is set only on failure, and its message is copied before it is freed.
  if (g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &err)) return {};
  std::string msg = err ? err->message : "cannot open " + uri;
  if (err) g_error_free(err);
  return make_error(msg);
}

Status GioOpener::show_item(const std::string& path) {
  GFile* file = g_file_new_for_path(path.c_str());
  gchar* uri = g_file_get_uri(file);
  g_object_unref(file);
  GError* err = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &err);
  bool shown = false;
  if (bus) {
    const gchar* uris[] = {uri, nullptr};
    // The call waits at most 3000 ms. Its error is not collected: any failure simply leads to the
    // folder fallback.
    GVariant* result = g_dbus_connection_call_sync(
        bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
        "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, 3000, nullptr, nullptr);
    if (result) {
      shown = true;
      g_variant_unref(result);
    }
    g_object_unref(bus);
  }
  // Here err can only come from connecting to the session bus.
  if (err) g_error_free(err);
  g_free(uri);
  if (shown) return {};
  // No file manager answered: open the folder that holds the file (never the file itself).
  GFile* parent = g_file_new_for_path(std::filesystem::path(path).parent_path().c_str());
  gchar* parent_uri = g_file_get_uri(parent);
  g_object_unref(parent);
  Status s = open_uri(parent_uri);
  g_free(parent_uri);
  return s;
}

}  // namespace aslt
