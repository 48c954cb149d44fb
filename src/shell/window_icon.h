#pragma once
#include <gdk-pixbuf/gdk-pixbuf.h>

namespace aslt {
// The window's icon, built in as 32 x 32 RGBA pixels (4096 bytes).
extern const unsigned char kWindowIconRgba[4096];
GdkPixbuf* window_icon_pixbuf();
}  // namespace aslt
