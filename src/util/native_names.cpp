#include "util/native_names.h"

#include "util/files.h"

namespace aslt {

std::optional<std::string> NativeNames::of(const std::string& text) {
  if (text.find("\xEF\xBF\xBD") == std::string::npos) return text;
  if (!names_) {
    names_.emplace();
    for (const DirEntry& e : list_dir_sorted(dir_)) names_->push_back(e.name);
  }
  std::optional<std::string> found;
  for (const std::string& name : *names_) {
    if (lossy_utf8(name) != text) continue;
    if (found) return std::nullopt;  // two entries read as the text: which one is meant cannot be told
    found = name;
  }
  return found;
}

}  // namespace aslt
