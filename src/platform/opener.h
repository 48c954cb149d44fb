#pragma once
// Opening a URL or folder with the desktop's default handler, and showing a file in the file manager.
#include <filesystem>
#include <string>

#include "util/result.h"

namespace aslt {

class Opener {
 public:
  virtual ~Opener() = default;
  // Hands a URI (http, https, file://, steam://...) to the default handler; the error is the handler's message.
  virtual Status open_uri(const std::string& uri) = 0;
  // Shows one file selected in the file manager; falls back to opening its folder. A file is never opened itself.
  virtual Status show_item(const std::string& path) = 0;
};

// The file:// URI of a local path (made absolute, bytes percent-encoded), as the default handler takes folders.
std::string file_uri(const std::filesystem::path& path);

}  // namespace aslt
