// The rate-limit headers of an API reply, and of a refusal for too many requests: one "Name: value" header a line.
#include <charconv>

#include "fuzz_check.h"
#include "nexus/rate_limit.h"
#include "nexus/record_json.h"
#include "nexus/reply_readers.h"
#include "util/text.h"

using namespace aslt;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  HttpResponse reply;
  reply.status = 200;
  std::string_view rest = fuzz_text(data, size);
  while (!rest.empty()) {
    size_t nl = rest.find('\n');
    std::string_view line = rest.substr(0, nl);
    size_t colon = line.find(':');
    if (colon != std::string_view::npos) {
      std::string_view value = line.substr(colon + 1);
      if (value.starts_with(' ')) value.remove_prefix(1);
      reply.headers.push_back({std::string(line.substr(0, colon)), std::string(value)});
    }
    if (nl == std::string_view::npos) break;
    rest.remove_prefix(nl + 1);
  }
  for (const HttpHeader& h : reply.headers) {
    if (std::optional<int64_t> n = parse_rate_limit_value(&h.value)) {
      // Only a sign and decimal digits are taken, so the value is the number the text writes.
      std::string_view digits = h.value;
      if (digits.starts_with('+')) digits.remove_prefix(1);
      int64_t expect = 0;
      auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), expect);
      FUZZ_CHECK(ec == std::errc() && end == digits.data() + digits.size() && expect == *n);
    }
  }
  (void)dump_compact(rate_limit_json(read_rate_limit(reply)));
  // The names arrive lower-cased; whatever they say, the wait lies within its bounds.
  for (HttpHeader& h : reply.headers)
    for (char& c : h.name) c = ascii_lower(c);
  const SysSeconds now = std::chrono::floor<std::chrono::seconds>(std::chrono::sys_days{std::chrono::year{2024} / 5 / 1});
  SysSeconds retry = retry_time(reply.headers, now);
  FUZZ_CHECK(retry >= now && retry <= now + kLongestRetryWait);
  for (const HttpHeader& h : reply.headers) {
    (void)parse_http_date(h.value);
    (void)parse_iso_date_time(h.value);
  }
  return 0;
}
