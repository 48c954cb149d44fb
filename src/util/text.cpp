#include "util/text.h"

namespace aslt {

std::string fill(std::string_view pattern, std::initializer_list<std::string_view> args) {
  std::string out;
  auto arg = args.begin();
  size_t pos = 0;
  while (pos < pattern.size()) {
    size_t at = pattern.find("{}", pos);
    if (at == std::string_view::npos || arg == args.end()) {
      out.append(pattern.substr(pos));
      break;
    }
    out.append(pattern.substr(pos, at - pos));
    out.append(*arg++);
    pos = at + 2;
  }
  return out;
}

}  // namespace aslt
