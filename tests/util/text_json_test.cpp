// Message patterns, Unicode words and byte prefixes, the JSON document parser with its repeated-key report, and percent-encoding.
#include <gtest/gtest.h>

#include "util/http.h"
#include "util/json.h"
#include "util/text.h"
#include "util/utf8.h"

namespace aslt {
namespace {

// Each {} takes the next argument in turn. A {} left over when the arguments run out stays as it
// is, and a {} brought in by an argument is not filled again.
TEST(Text, Fill) {
  EXPECT_EQ(fill("第 {} 个 '{}'", {"3", "x"}), "第 3 个 'x'");
  EXPECT_EQ(fill("{} and {}", {"one"}), "one and {}");
  EXPECT_EQ(fill("{}", {"{}"}), "{}");
}

TEST(Text, UnicodeWords) {
  // U+3000 and U+00A0 split words as ASCII spaces do; text with only spaces gives no words.
  EXPECT_EQ(split_unicode_words("  a\u3000b\u00A0 c\n"), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_TRUE(split_unicode_words(" \t ").empty());
}

// utf8_prefix keeps at most max bytes and backs off to a character's start. For example, "a" plus
// the euro is 4 bytes, and max 3 would split the euro, so only "a" is kept. With eight
// continuation bytes and max 5, it backs off three bytes to 2.
TEST(Text, Utf8PrefixNeverSplitsACharacter) {
  const std::string euro = "\u20AC";  // three bytes
  const struct {
    std::string text;
    size_t max;
    std::string expected;
  } cases[] = {
      {"abc", 5, "abc"},
      {"abcdef", 3, "abc"},
      {"a" + euro, 2, "a"},
      {"a" + euro, 3, "a"},
      {"a" + euro, 4, "a" + euro},
      {"ab" + euro, 2, "ab"},
      {"\xF0\x9F\x98\x80z", 3, ""},  // a four-byte character
      {std::string(8, '\x80'), 5, std::string(2, '\x80')},  // no character at all: at most three bytes dropped
  };
  for (const auto& c : cases) EXPECT_EQ(utf8_prefix(c.text, c.max), c.expected) << c.text << " " << c.max;
}

TEST(JsonDocument, ReportsRepeatedKeysWithTheirPointer) {
  // Repeats are reported as JSON Pointers in the order they are met, with "/" written as ~1 and
  // "~" as ~0. The last value wins: "a" reads 3.
  Result<JsonDocument> doc = parse_json_document(R"({"a":1,"b":{"c":1,"c":2},"a":3,"l":[{"x":1,"x":2}],"s/~":0,"s/~":1})");
  ASSERT_TRUE(doc.ok()) << doc.error();
  EXPECT_EQ(doc->duplicate_keys, (std::vector<std::string>{"/b/c", "/a", "/l/0/x", "/s~1~0"}));
  EXPECT_EQ(doc->value["a"], 3);
  // Array indices appear in the pointer: element 1 of the outer array, then element 1 inside it.
  EXPECT_EQ(parse_json_document("[[1],[2,{\"k\":1,\"k\":1}]]")->duplicate_keys, std::vector<std::string>{"/1/1/k"});
  EXPECT_TRUE(parse_json_document(" {} \n")->duplicate_keys.empty());
}

TEST(JsonDocument, FailuresCarryTheParsersMessage) {
  // A byte-order mark before the value is refused like any other parse error.
  for (const char* bad : {"", "{", "{} x", "[1,]", "\"\xff\"", "nul", "\xEF\xBB\xBF{}"}) {
    Result<JsonDocument> doc = parse_json_document(bad);
    ASSERT_FALSE(doc.ok()) << bad;
    EXPECT_NE(doc.error().find("parse error"), std::string::npos) << doc.error();
  }
  std::string deep(kMaxJsonDepth, '[');
  EXPECT_TRUE(parse_json_document(deep + std::string(kMaxJsonDepth, ']')).ok());
  // One more "[" than the limit allows: depth kMaxJsonDepth + 1.
  EXPECT_FALSE(parse_json_document("[" + deep + std::string(kMaxJsonDepth + 1, ']')).ok());
}

TEST(JsonDepth, CountsNestedContainers) {
  auto nested = [](size_t depth, bool objects) {
    json v = "leaf";
    for (size_t i = 0; i < depth; ++i) v = objects ? json{{"k", std::move(v)}} : json::array({std::move(v)});
    return v;
  };
  // A scalar has depth 0, and an empty array already has depth 1.
  EXPECT_TRUE(json_depth_within(json(1), 0));
  EXPECT_FALSE(json_depth_within(json::array(), 0));
  for (bool objects : {false, true}) {
    EXPECT_TRUE(json_depth_within(nested(kMaxJsonDepth, objects), kMaxJsonDepth)) << objects;
    EXPECT_FALSE(json_depth_within(nested(kMaxJsonDepth + 1, objects), kMaxJsonDepth)) << objects;
    // What the parser refuses, the check refuses: the two agree at the limit.
    std::string text = dump_compact(nested(kMaxJsonDepth + 1, objects));
    EXPECT_FALSE(parse_json_document(text).ok());
  }
  // The deepest branch counts, wherever it is.
  json wide = json::array({1, json::array({2}), json{{"a", nested(3, false)}}});
  EXPECT_TRUE(json_depth_within(wide, 5));
  EXPECT_FALSE(json_depth_within(wide, 4));
}

TEST(Text, PrintableTextEscapesEveryControlCharacter) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"[nexus] plain é 日本 \\ \"", "[nexus] plain é 日本 \\ \""},
      {"a\nb\rc\td", "a\\nb\\rc\\td"},
      {"\x1b[2J\x07\x7f", "\\u{1b}[2J\\u{7}\\u{7f}"},
      {std::string("nul\0end", 7), "nul\\u{0}end"},
      {"c1 \xc2\x9b" "31m \xc2\x85", "c1 \\u{9b}31m \\u{85}"},
      {"bad \xff\xc2", "bad \xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const Case& c : cases) EXPECT_EQ(printable_text(c.in), c.out) << c.in;
}

// percent_encode keeps only A–Z, a–z, 0–9 and "-._~"; every other byte becomes % with two capital
// hex digits.
TEST(PercentEncode, UnreservedBytesStay) {
  EXPECT_EQ(percent_encode("AZaz09-._~"), "AZaz09-._~");
  EXPECT_EQ(percent_encode("a b/c+é?&=%"), "a%20b%2Fc%2B%C3%A9%3F%26%3D%25");
  EXPECT_EQ(percent_encode(std::string("\0\xff", 2)), "%00%FF");
}

TEST(PercentEncode, AddressesKeepTheirEscapesAndReservedCharacters) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"https://cdn.example/a/b.zip?x=1&y=2#f", "https://cdn.example/a/b.zip?x=1&y=2#f"},
      {"https://cdn.example/Some Mod-1.zip?md5=a b", "https://cdn.example/Some%20Mod-1.zip?md5=a%20b"},
      {"https://h/a+b&c=d;e,f!$'()*:@[]/~-._", "https://h/a+b&c=d;e,f!$'()*:@[]/~-._"},
      {"https://h/%20%2f%C3%A9", "https://h/%20%2f%C3%A9"},
      {"https://h/100%/%4/%zz%", "https://h/100%25/%254/%25zz%25"},
      {"https://h/é?q=日", "https://h/%C3%A9?q=%E6%97%A5"},
      {"https://h/\"<>\\^`{|}", "https://h/%22%3C%3E%5C%5E%60%7B%7C%7D"},
      {"https://h/a\tb\nc\x7f\x01", "https://h/a%09b%0Ac%7F%01"},
      {"https://user@h:8080?q= 1", "https://user@h:8080?q=%201"},
      {"https://h", "https://h"},
  };
  for (const Case& c : cases) EXPECT_EQ(encode_url_for_request(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace aslt
