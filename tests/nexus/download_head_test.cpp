/*
 * Checks that parse_content_range reads the Content-Range header of a 206 head and accepts a range
 * only when first does not pass last and, if the length is known, last lies inside it. "*" leaves
 * the length unknown. A wrong unit, a missing part, a sign or a length past uint64 is refused.
 */
#include "nexus/download_head.h"

#include <gtest/gtest.h>

namespace aslt {
namespace {

TEST(ContentRange, ReadsOnlyConsistentRanges) {
  const struct {
    const char* value;
    std::optional<uint64_t> first, last, complete;  // first unset: refused
  } cases[] = {
      {"bytes 40-99/100", 40, 99, 100},
      {"bytes 40-99/*", 40, 99, std::nullopt},
      {"bytes 0-0/1", 0, 0, 1},
      {"bytes 40-99/99", std::nullopt, {}, {}},  // ends at the length: one byte too many
      {"bytes 40-199/150", std::nullopt, {}, {}},
      {"bytes 99-40/100", std::nullopt, {}, {}},
      {"bytes */100", std::nullopt, {}, {}},
      {"bytes 40-99", std::nullopt, {}, {}},
      {"bytes -1-99/100", std::nullopt, {}, {}},
      {"bytes 40-99/18446744073709551616", std::nullopt, {}, {}},
      {"items 40-99/100", std::nullopt, {}, {}},
  };
  for (const auto& c : cases) {
    TransferHead head{206, {{"content-range", c.value}}};
    std::optional<ContentRange> r = parse_content_range(head);
    // ASSERT rather than EXPECT, so a range accepted by mistake stops the test before *c.first is
    // read from an empty optional.
    ASSERT_EQ(r.has_value(), c.first.has_value()) << c.value;
    if (!r) continue;
    EXPECT_EQ(r->first, *c.first) << c.value;
    EXPECT_EQ(r->last, *c.last) << c.value;
    EXPECT_EQ(r->complete, c.complete) << c.value;
  }
}

}  // namespace
}  // namespace aslt
