#include "platform/opener.h"

#include <glib.h>

namespace aslt {

std::string file_uri(const std::filesystem::path& path) {
  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  if (ec) absolute = path;
  std::string out;
  if (gchar* uri = g_filename_to_uri(absolute.c_str(), nullptr, nullptr)) {
    out = uri;
    g_free(uri);
  }
  return out;
}

}  // namespace aslt
