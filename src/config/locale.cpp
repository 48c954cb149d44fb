/*
 * Derives a language tag from the POSIX locale variables, trying the LANGUAGE colon list before
 * the single-value variables.
 */
#include "config/locale.h"

#include <cstdlib>

namespace aslt {

std::string locale_tag(std::string_view name) {
  size_t cut = name.find_first_of(".@");
  if (cut != std::string_view::npos) name = name.substr(0, cut);
  // Example: "zh_CN.UTF-8" is cut at "." to "zh_CN" and becomes "zh-CN"; "C.UTF-8" reduces to "C"
  // and gives an empty tag.
  if (name.empty() || name == "C" || name == "POSIX") return "";
  std::string tag(name);
  for (char& c : tag)
    if (c == '_') c = '-';
  return tag;
}

std::string get_system_locale() {
  if (const char* language = std::getenv("LANGUAGE")) {
    std::string_view rest = language;
    while (true) {
      size_t colon = rest.find(':');
      std::string tag = locale_tag(rest.substr(0, colon));
      if (!tag.empty()) return tag;
      if (colon == std::string_view::npos) break;
      // Empty and "C" entries are skipped, so "C:de_DE" yields "de-DE".
      rest.remove_prefix(colon + 1);
    }
  }
  for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    if (const char* value = std::getenv(var)) {
      std::string tag = locale_tag(value);
      if (!tag.empty()) return tag;
    }
  }
  return "en-US";
}

}  // namespace aslt
