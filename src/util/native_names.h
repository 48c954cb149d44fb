#pragma once
// Finding a folder's entries by the text a record names them with. A name that is not valid UTF-8 reaches the page
// as lossy text (each invalid byte became U+FFFD), which opens nothing: its entry is the one whose name reads as that
// text.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace aslt {

class NativeNames {
 public:
  explicit NativeNames(std::filesystem::path dir) : dir_(std::move(dir)) {}

  // The entry's own name (its bytes) for a text: the text itself when it holds no U+FFFD, since then no other name
  // reads as it (whether such an entry exists is the caller's to check); else the one entry whose name reads as the
  // text, and nothing when none or several do. The folder is listed once, when a text first needs it.
  std::optional<std::string> of(const std::string& text);

 private:
  std::filesystem::path dir_;
  std::optional<std::vector<std::string>> names_;
};

}  // namespace aslt
