/*
 * Converts each line of a dropped URI list to a path through GLib. Empty lines, '#' comment lines
 * and any URI GLib cannot turn into a file name are skipped.
 */
#include "shell/drops.h"

#include <glib.h>

#include "util/files.h"

namespace aslt {

std::vector<std::string> paths_from_uri_list(const std::vector<std::string>& uris) {
  std::vector<std::string> out;
  for (const auto& uri : uris) {
    if (uri.empty() || uri[0] == '#') continue;
    gchar* path = g_filename_from_uri(uri.c_str(), nullptr, nullptr);
    if (!path) continue;
    out.push_back(lossy_utf8(path));
    g_free(path);
  }
  return out;
}

}  // namespace aslt
