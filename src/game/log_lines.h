#pragma once
// Walking a log's lines: each ends at a line feed, and a carriage return right before it is not part of the line.
#include <string_view>

namespace aslt {

template <typename Visit>
void for_each_log_line(std::string_view text, Visit&& visit) {
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) {
      visit(text.substr(start));
      return;
    }
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    visit(line);
    start = end + 1;
  }
}

}  // namespace aslt
