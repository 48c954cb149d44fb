// file:// addresses of local paths, as the desktop's default handlers take them.
#include "platform/opener.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <string>

namespace aslt {
namespace {

// Reference answer from GLib's own conversion. A null result becomes an empty string, and the
// buffer GLib returns is released with g_free.
std::string glib_uri(const std::string& path) {
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  std::string out = uri ? uri : "";
  g_free(uri);
  return out;
}

TEST(FileUri, EscapesEveryByteAsGLibDoes) {
  // Every byte from 1 to 255 sits between plain characters, so each escape is compared on its own;
  // 0 is skipped since a C path ends there.
  for (int c = 1; c < 256; ++c) {
    std::string path = "/a";
    path.push_back(static_cast<char>(c));
    path += "b/";
    EXPECT_EQ(file_uri(path), glib_uri(path)) << c;
  }
  for (const char* path : {"/", "/a//b/./c/", "/x y/\xC3\xA9/%", "/a/\xFF\xFE"}) EXPECT_EQ(file_uri(path), glib_uri(path));
}

TEST(FileUri, RelativePathsAreMadeAbsolute) {
  EXPECT_EQ(file_uri("rel/x"), glib_uri((std::filesystem::current_path() / "rel/x").string()));
}

}  // namespace
}  // namespace aslt
