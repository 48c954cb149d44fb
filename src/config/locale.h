#pragma once
// The user's preferred interface language as a language tag such as "zh-CN".
#include <string>
#include <string_view>

namespace aslt {

// One locale name as a tag: ".codeset" and "@modifier" dropped, "_" made "-"; empty for "C", "POSIX" and empty names.
std::string locale_tag(std::string_view name);

// The first tag of LANGUAGE (a colon list), then LC_ALL, LC_MESSAGES and LANG; "en-US" when none gives one.
// The environment is read on every call.
std::string get_system_locale();

}  // namespace aslt
