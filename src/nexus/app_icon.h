#pragma once
// The window's icon as a PNG file's bytes (icons/32x32.png, built in), for the desktop entry.
#include <string_view>

namespace aslt {

std::string_view app_icon_png();

}  // namespace aslt
