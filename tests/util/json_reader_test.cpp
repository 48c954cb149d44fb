// The quick reader against the library's parser: the same value whenever it reads a text, and every text it gives
// up on is one with a fault or a part it leaves to the library.
#include "util/json_reader.h"

#include <gtest/gtest.h>

#include <random>

namespace aslt {
namespace {

std::optional<json> library_parse(std::string_view text) {
  json v = json::parse(text.begin(), text.end(), nullptr, false);
  if (v.is_discarded()) return std::nullopt;
  return v;
}

// Equal values of equal kinds: the dump tells an unsigned number from a signed one only through the sign, so the
// kinds are compared as well.
void expect_same(const json& a, const json& b, const std::string& text) {
  ASSERT_EQ(a.type(), b.type()) << text;
  ASSERT_EQ(a.dump(), b.dump()) << text;
  if (a.is_structured()) {
    auto i = a.begin(), j = b.begin();
    for (; i != a.end(); ++i, ++j) expect_same(*i, *j, text);
  }
}

const std::string kManifest =
    "{\n  \"id\": \"mod-7\",\n  \"name\": \"模组 \\u6a21\\u7ec4 \\ud83d\\ude00\",\n  \"author\": \"A \\\"B\\\" \\\\ C\\/D\","
    "\n  \"version\": \"1.0.7\",\n  \"description\": \"line\\nnext\\ttab\\r\\b\\f \xf0\x9f\x98\x80\",\n"
    "  \"dependencies\": [\"core\", \"lib\", \"\"],\n  \"affects_gameplay\": true,\n  \"size\": 18446744073709551615,"
    "\n  \"low\": -9223372036854775808,\n  \"zero\": -0,\n  \"none\": null,\n  \"empty\": {}, \"list\": [[], [0, false]]\n}\n";

TEST(JsonReader, ReadsPlainTextsAsTheLibraryDoes) {
  const std::string plain[] = {kManifest, "0", "-1", "\"\"", "[]", "{}", " \t\r\n[1, 2 ,3 ] ", "\"\\u0000\"",
                               "{\"\":\"\"}", "[\"\\u00e9\\u20ac\\uD834\\uDD1E\"]", "true", "null",
                               std::string(kPlainJsonDepth, '[') + std::string(kPlainJsonDepth, ']')};
  for (const std::string& text : plain) {
    std::optional<json> ours = read_plain_json(text), theirs = library_parse(text);
    ASSERT_TRUE(ours) << text;
    ASSERT_TRUE(theirs) << text;
    expect_same(*ours, *theirs, text);
  }
}

TEST(JsonReader, LeavesFaultsAndTheRestToTheLibrary) {
  const std::string left[] = {
      "", " ", "{", "[1,]", "{\"a\":1,}", "{\"a\" 1}", "01", "-", "+1", "1.5", "1e3", "-1E-2", "18446744073709551616",
      "-9223372036854775809", "tru", "nul", "[true false]", "\"open", "\"a\tb\"", "\"\\x\"", "\"\\u12\"",
      "\"\\ud800\"", "\"\\udc00\"", "\"\\ud800\\u0041\"", "\"\xff\"", "\"\xc0\xaf\"", "\"\xed\xa0\x80\"",
      "\"\xf4\x90\x80\x80\"", "\xef\xbb\xbf{}", "{} x", "[] []", "{\"a\":1,\"a\":2}", "{'a':1}",
      std::string(kPlainJsonDepth + 1, '[') + std::string(kPlainJsonDepth + 1, ']')};
  for (const std::string& text : left) EXPECT_FALSE(read_plain_json(text)) << text;
}

TEST(JsonReader, NeverDiffersFromTheLibraryOnMutatedManifests) {
  const char alphabet[] = "{}[]\",:\\/u0123456789abcdefABCDEF.eE+- \t\n\x01\x7f\x80\xbf\xc3\xe6\xed\xf0\xf4\xff";
  std::mt19937 rng(11);
  int read = 0;
  for (int n = 0; n < 20000; ++n) {
    std::string text = kManifest;
    for (int edits = 1 + static_cast<int>(rng() % 3); edits > 0; --edits) {
      size_t at = rng() % text.size();
      char c = alphabet[rng() % (sizeof alphabet - 1)];
      switch (rng() % 3) {
        case 0: text[at] = c; break;
        case 1: text.insert(text.begin() + static_cast<long>(at), c); break;
        default: text.erase(at, 1); break;
      }
    }
    std::optional<json> ours = read_plain_json(text);
    if (!ours) continue;
    ++read;
    std::optional<json> theirs = library_parse(text);
    ASSERT_TRUE(theirs) << text;
    expect_same(*ours, *theirs, text);
  }
  EXPECT_GT(read, 1000);  // the mutations that keep the text plain JSON are read, not only left
}

}  // namespace
}  // namespace aslt
