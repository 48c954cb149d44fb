// The compact writer against the library's own dump: the same bytes for every kind of value, odd UTF-8 and escapes.
#include "util/json_compact.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace aslt {
namespace {

// Compact output (indent -1), non-ASCII kept as UTF-8, and broken UTF-8 replaced rather than
// thrown on: the form the writer must match byte for byte.
template <typename Json>
std::string library_dump(const Json& v) {
  return v.dump(-1, ' ', false, Json::error_handler_t::replace);
}

template <typename Json>
std::string ours(const Json& v) {
  // Starting from "prefix" makes a writer that clears or overwrites out fail; substr(6) drops
  // those six characters.
  std::string out = "prefix";  // the writer appends
  append_json_compact(v, out);
  return out.substr(6);
}

// Texts that probe the escapes and every way UTF-8 can be broken.
const std::vector<std::string>& odd_texts() {
  static const std::vector<std::string> texts = {
      "", "plain", "模组 名称", "emoji \xF0\x9F\x98\x80 end", "quote \" backslash \\ slash /",
      "tab\tnew\nline\rcr\bback\fform", std::string("nul \0 inside", 12), "\x01\x1f\x7f del",
      "\xff", "a\xffz", "\xc3", "trunc \xe6\xa8", "\xe6\xa8\xa1\xe6", "\x80 lone continuation",
      "\xc0\xaf overlong slash", "\xe0\x80\xaf overlong", "\xf0\x80\x80\xaf overlong", "\xed\xa0\x80 surrogate",
      "\xed\x9f\xbf last before surrogates", "\xf4\x8f\xbf\xbf max", "\xf4\x90\x80\x80 above max",
      "\xf5\x80\x80\x80", "\xfe\xfe\xff\xff", "ok \xc3\xa9 then bad \xc3 then \"q\"\n",
      "\xef\xbb\xbf bom", "\xc2\x80\xdf\xbf edges", "\xe0\xa0\x80\xef\xbf\xbf", "\xf0\x90\x80\x80"};
  return texts;
}

template <typename Json>
std::vector<Json> value_table() {
  // Besides plain values, the table holds ones the library writes in special ways: NaN, infinity,
  // -0.0, the integer extremes and binary.
  std::vector<Json> values = {
      Json(), Json(true), Json(false), Json(0), Json(-1), Json(42u),
      Json(std::numeric_limits<int64_t>::min()), Json(std::numeric_limits<int64_t>::max()),
      Json(std::numeric_limits<uint64_t>::max()), Json(0.1), Json(-0.0), Json(1e300), Json(3.0),
      Json(std::nan("")), Json(std::numeric_limits<double>::infinity()), Json::array(), Json::object(),
      Json::array({Json::array(), Json::object(), Json::array({Json::array()})}),
      Json::binary({1, 2, 3}),
  };
  // Each odd text is tried both as a value and as an object key, since keys go through the same
  // escaping.
  for (const std::string& t : odd_texts()) {
    values.push_back(Json(t));
    Json o = Json::object();
    o[t] = t;
    o["after"] = Json::array({t, 1, nullptr});
    values.push_back(o);
  }
  // A mod record as the scan replies it, empty and absent fields included.
  Json mod = {{"id", "mod-1"},    {"name", "模组 \xff"},      {"author", nullptr},  {"version", ""},
              {"description", "line\nnext"}, {"dependencies", Json::array()}, {"affects_gameplay", nullptr},
              {"has_dll", true},  {"enabled", false},         {"size", 123456789u}, {"files", {"a.json", ""}},
              {"nexus", {{"modId", 5}, {"nested", {{"deep", Json::array({Json::object()})}}}}}};
  values.push_back(Json::array({mod, mod, Json::object()}));
  return values;
}

template <typename Json>
void expect_table_equal() {
  for (const Json& v : value_table<Json>()) EXPECT_EQ(ours(v), library_dump(v)) << library_dump(v);
}

TEST(JsonCompact, TableOfValuesAsTheLibraryWritesThem) {
  expect_table_equal<json>();
  // ojson keeps keys in insertion order, while json sorts them, so both orders of object output
  // are checked.
  expect_table_equal<ojson>();
}

// All 256 one-byte and 65,536 two-byte texts; ASSERT stops at the first mismatch and prints the
// bytes.
TEST(JsonCompact, EveryTextOfOneAndTwoBytes) {
  for (int a = 0; a < 256; ++a) {
    std::string one(1, static_cast<char>(a));
    ASSERT_EQ(ours(json(one)), library_dump(json(one))) << a;
    for (int b = 0; b < 256; ++b) {
      std::string two = one + static_cast<char>(b);
      ASSERT_EQ(ours(json(two)), library_dump(json(two))) << a << " " << b;
    }
  }
}

// Each byte value at each of the 24 places of a 24-byte text, so the start, middle and end of a
// text are all covered.
TEST(JsonCompact, EveryByteAtEveryPlaceOfALongText) {
  for (int b = 0; b < 256; ++b) {
    for (size_t at = 0; at < 24; ++at) {
      std::string text(24, 'a');
      text[at] = static_cast<char>(b);
      ASSERT_EQ(ours(json(text)), library_dump(json(text))) << b << " at " << at;
    }
  }
}

TEST(JsonCompact, RandomTextsOfLeadAndContinuationBytes) {
  // Bytes that start, continue and end sequences, the edges of the valid ranges, and ASCII that needs escapes.
  const unsigned char alphabet[] = {'a', '"', '\\', '\n', 0x01, 0x7f, 0x80, 0x8f, 0x90, 0x9f, 0xa0, 0xbf, 0xc0,
                                    0xc1, 0xc2, 0xdf, 0xe0, 0xe1, 0xed, 0xef, 0xf0, 0xf4, 0xf5, 0xff};
  // A fixed seed makes every run repeat the same 20000 texts of 0 to 39 bytes.
  std::mt19937 rng(7);
  for (int n = 0; n < 20000; ++n) {
    std::string text(rng() % 40, '\0');
    for (char& c : text) c = static_cast<char>(alphabet[rng() % sizeof alphabet]);
    // The text appears as an array element and as both key and value of an object.
    ojson v = ojson::array({text, ojson{{text, text}}});
    ASSERT_EQ(ours(v), library_dump(v)) << library_dump(v);
  }
}

}  // namespace
}  // namespace aslt
