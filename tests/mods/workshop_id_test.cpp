/*
 * Checks parse_workshop_id, which takes only ASCII decimal digits, leading zeros allowed, up to
 * the largest 64-bit value.
 */
#include "mods/workshop_id.h"

#include <gtest/gtest.h>

namespace aslt {
namespace {

TEST(WorkshopId, DecimalDigitsUpTo64Bits) {
  struct Case {
    const char* text;
    std::optional<uint64_t> id;
  };
  const Case cases[] = {
      {"123", 123},
      {"0", 0},
      {"007", 7},
      {"18446744073709551615", UINT64_MAX},
      {"18446744073709551616", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"", std::nullopt},
      {"abc", std::nullopt},
      {"12a", std::nullopt},
      {"+12", std::nullopt},
      {"-12", std::nullopt},
      {" 12", std::nullopt},
      {"12\n", std::nullopt},
      {"١٢", std::nullopt},  // digits of another script
  };
  for (const Case& c : cases) EXPECT_EQ(parse_workshop_id(c.text), c.id) << c.text;
  // An embedded zero byte is refused, so the whole view is read rather than stopping at the zero.
  EXPECT_EQ(parse_workshop_id(std::string_view("12\0" "3", 4)), std::nullopt);
}

}  // namespace
}  // namespace aslt
