/*
 * Wraps the built-in icon pixels in a pixbuf that reads them in place and never frees them.
 */
#include "shell/window_icon.h"

namespace aslt {

const unsigned char kWindowIconRgba[4096] = {
#include "shell/window_icon_rgba.inc"
};

GdkPixbuf* window_icon_pixbuf() {
  return gdk_pixbuf_new_from_data(kWindowIconRgba, GDK_COLORSPACE_RGB, TRUE, 8, 32, 32, 32 * 4, nullptr, nullptr);
}

}  // namespace aslt
