#include "util/unicode_case.h"

#include <unicode/ucasemap.h>

#include <memory>

#include "util/files.h"

namespace aslt {

std::string unicode_lower(std::string_view text) {
  // The case map works on UTF-8 directly; it needs well-formed input to give well-formed output.
  std::string input = lossy_utf8(text);
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UCaseMap, decltype(&ucasemap_close)> map(ucasemap_open("", 0, &status), &ucasemap_close);
  if (U_FAILURE(status)) return input;
  // Lower-casing grows a text by at most half (U+0130 and U+023A take three bytes for two); a retry covers a miss.
  std::string out(input.size() + input.size() / 2 + 16, '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    status = U_ZERO_ERROR;
    int32_t n = ucasemap_utf8ToLower(map.get(), out.data(), static_cast<int32_t>(out.size()), input.data(),
                                     static_cast<int32_t>(input.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      out.assign(static_cast<size_t>(n), '\0');
      continue;
    }
    if (U_FAILURE(status)) return input;
    out.resize(static_cast<size_t>(n));
    return out;
  }
  return input;
}

}  // namespace aslt
