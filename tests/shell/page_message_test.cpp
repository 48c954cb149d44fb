/*
 * Checks parse_page_message, which turns a text message from the page into a kind and, for
 * invokes, a command name with its arguments. Anything other than a single JSON object with a
 * known kind is Malformed. An invoke also needs a text cmd, and trailing text after the object is
 * refused. Missing args become null, and nesting past the parser's depth limit makes the whole
 * message Malformed.
 */
#include "shell/page_message.h"

#include <gtest/gtest.h>

namespace aslt {
namespace {

TEST(PageMessage, KindsAndMalformedMessages) {
  using K = PageMessage::Kind;
  const struct {
    const char* text;
    K kind;
  } cases[] = {
      {R"({"kind":"drag"})", K::Drag},
      {R"({"kind":"invoke","cmd":"app_init","args":{"a":1}})", K::Invoke},
      {R"({"kind":"invoke","cmd":"app_init"})", K::Invoke},
      {R"({"kind":"invoke"})", K::Malformed},
      {R"({"kind":"invoke","cmd":5})", K::Malformed},
      {R"({"kind":"other","cmd":"app_init"})", K::Malformed},
      {R"({"cmd":"app_init"})", K::Malformed},
      {R"(["kind","drag"])", K::Malformed},
      {R"({"kind":"drag"} x)", K::Malformed},
      {"", K::Malformed},
  };
  // The message text is streamed with each failure, so a failing case is named in the output.
  for (const auto& c : cases) EXPECT_EQ(parse_page_message(c.text).kind, c.kind) << c.text;
}

TEST(PageMessage, CallCarriesNameAndArguments) {
  PageMessage m = parse_page_message(R"({"kind":"invoke","cmd":"mods_toggle","args":{"modInfo":{"id":"x"}}})");
  EXPECT_EQ(m.call.name, "mods_toggle");
  EXPECT_EQ(m.call.args, json::parse(R"({"modInfo":{"id":"x"}})"));
  EXPECT_TRUE(parse_page_message(R"({"kind":"invoke","cmd":"a"})").call.args.is_null());
}

TEST(PageMessage, NestingDeeperThanTheParserTakesIsMalformed) {
  // 200 nested arrays inside args exceed the accepted depth, so the whole message, not just its
  // arguments, counts as Malformed.
  std::string deep = R"({"kind":"invoke","cmd":"a","args":)" + std::string(200, '[') + std::string(200, ']') + "}";
  EXPECT_EQ(parse_page_message(deep).kind, PageMessage::Kind::Malformed);
}

}  // namespace
}  // namespace aslt
