// translate_text against the fake translation route: the request it sends and how it reads each reply.
#include <gtest/gtest.h>

#include <cstdlib>

#include "fakes/call_command.h"
#include "fakes/fake_nexus_server.h"
#include "translate/translate.h"

namespace aslt {
namespace {

using fakes::FakeHttpReply;
using fakes::FakeNexusServer;

// Fixture for the translate_text command: each test gets its own fake server, and SetUp points
// ASLTMM_TRANSLATE_BASE at it so every call through the command reaches that server instead of the
// real service. TearDown clears the variable so later tests see the default base again.
class TranslateTest : public ::testing::Test {
 protected:
  // The overwrite flag of 1 replaces whatever an earlier test left in the variable, such as the
  // closed address that EachReplyOfTheService sets.
  void SetUp() override { setenv("ASLTMM_TRANSLATE_BASE", server.base_url().c_str(), 1); }
  void TearDown() override { unsetenv("ASLTMM_TRANSLATE_BASE"); }

  // One call as the page makes it; the reply record as JSON text.
  std::string call(json args) {
    // A fresh context for each call, so no state carries over from one case to the next.
    CommandContext ctx;
    Reply reply = fakes::call_command("translate_text", args, ctx);
    // A failed translation still comes back as a resolved reply that carries success false, as the
    // expected records below show, so every case must resolve.
    EXPECT_TRUE(reply.resolved) << reply.value.dump();
    return reply.value.dump();
  }

  FakeNexusServer server;
};

// For text it does not know, the fake answers "[<target>] <text>", so each reply shows which
// target translate_text settled on. In these cases, target "en" is paired with zh-CN as the source
// and any other target with en. A missing or null target means en|zh-CN, and the code's capitals
// are passed on unchanged.
TEST_F(TranslateTest, LanguagePairAndQueryAsTheServerGetsThem) {
  struct Case {
    const char* name;
    json args;
    std::string target;  // the request line's target
    std::string reply;
  };
  // In the separators case, the leading " \t " and trailing " \n" are cut off but the inner
  // newline stays and is sent as %0A. The '|' in the text becomes %7C, so it cannot be read as the
  // separator of langpair.
  const Case cases[] = {
      {"English target", {{"text", "你好"}, {"targetLang", "en"}}, "/get?q=%E4%BD%A0%E5%A5%BD&langpair=zh-CN|en",
       R"({"success":true,"translated":"[en] 你好","error":null})"},
      {"Chinese target in capitals", {{"text", "Hello"}, {"targetLang", "ZH-TW"}}, "/get?q=Hello&langpair=en|ZH-TW",
       R"({"success":true,"translated":"[ZH-TW] Hello","error":null})"},
      {"no target", {{"text", "Hello"}}, "/get?q=Hello&langpair=en|zh-CN",
       R"({"success":true,"translated":"[zh-CN] Hello","error":null})"},
      {"null target", {{"text", "Hello"}, {"targetLang", nullptr}}, "/get?q=Hello&langpair=en|zh-CN",
       R"({"success":true,"translated":"[zh-CN] Hello","error":null})"},
      // Trimmed at both ends, then every byte but the unreserved ones encoded.
      {"text with separators", {{"text", " \t Tom & Jerry #1 | 中~_.-\nnext \n"}},
       "/get?q=Tom%20%26%20Jerry%20%231%20%7C%20%E4%B8%AD~_.-%0Anext&langpair=en|zh-CN",
       R"({"success":true,"translated":"[zh-CN] Tom & Jerry #1 | 中~_.-\nnext","error":null})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Requests pile up on the one server across cases, so the count is taken first; each call must
    // add exactly one GET with an empty body.
    size_t before = server.requests().size();
    EXPECT_EQ(call(c.args), c.reply);
    std::vector<fakes::FakeHttpRequest> sent = server.requests();
    ASSERT_EQ(sent.size(), before + 1);
    EXPECT_EQ(sent.back().method, "GET");
    EXPECT_EQ(sent.back().target, c.target);
    EXPECT_EQ(sent.back().body, "");
  }
}

// The reply for /get is replaced in each case, so the fake's echo is not used. A case expects
// either the whole record or, when prefix is set, only its start.
TEST_F(TranslateTest, EachReplyOfTheService) {
  // The 3000 ms delay is well past the 300 ms limit given to translate_text below.
  FakeHttpReply slow = FakeHttpReply::json_body(200, json{{"responseStatus", 200}});
  slow.delay = std::chrono::milliseconds(3000);
  struct Case {
    const char* name;
    FakeHttpReply reply;
    std::string expected;  // the whole record, or the start of its error text
    bool prefix;
  };
  // Only a numeric responseStatus of 200 succeeds in these cases; "403" as text, 200.5 and a list
  // all fail. translated is null when translatedText is missing or not a string. The error is
  // responseDetails when present, otherwise "Translation failed".
  const Case cases[] = {
      {"200 with text",
       FakeHttpReply::json_body(200, json{{"responseStatus", 200}, {"responseData", {{"translatedText", "你好"}}}}),
       R"({"success":true,"translated":"你好","error":null})", false},
      {"200 without responseData", FakeHttpReply::json_body(200, json{{"responseStatus", 200}}),
       R"({"success":true,"translated":null,"error":null})", false},
      {"200 with a number for the text",
       FakeHttpReply::json_body(200, json{{"responseStatus", 200}, {"responseData", {{"translatedText", 5}}}}),
       R"({"success":true,"translated":null,"error":null})", false},
      // The HTTP status is not looked at, only the body's own.
      {"403 as a text with details",
       FakeHttpReply::json_body(403, json{{"responseStatus", "403"}, {"responseDetails", "INVALID EMAIL PROVIDED"}}),
       R"({"success":false,"translated":null,"error":"INVALID EMAIL PROVIDED"})", false},
      {"403 without details", FakeHttpReply::json_body(200, json{{"responseStatus", 403}}),
       R"({"success":false,"translated":null,"error":"Translation failed"})", false},
      {"200 as a fraction", FakeHttpReply::json_body(200, json{{"responseStatus", 200.5}}),
       R"({"success":false,"translated":null,"error":"Translation failed"})", false},
      {"a list", FakeHttpReply::json_body(200, json::array({200})),
       R"({"success":false,"translated":null,"error":"Translation failed"})", false},
      {"not JSON", FakeHttpReply::text(200, "<html>busy</html>"),
       R"({"success":false,"translated":null,"error":"error decoding response body: )", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server.set_reply("/get", c.reply);
    std::string got = call({{"text", "Hello"}});
    // rfind(expected, 0) == 0 is a starts-with test, because the rest of the decode error comes
    // from the JSON parser.
    if (c.prefix) EXPECT_EQ(got.rfind(c.expected, 0), 0u) << got;
    else EXPECT_EQ(got, c.expected);
  }

  // A reply slower than the limit gives the HTTP layer's text.
  server.set_reply("/get", slow);
  // Called directly rather than through the command, so that the short timeout can be passed in.
  TranslateResult late = translate_text("Hello", std::nullopt, server.base_url(), std::chrono::milliseconds(300));
  EXPECT_FALSE(late.success);
  EXPECT_EQ(late.translated, std::nullopt);
  // value_or("") makes a missing error fail the find instead of throwing.
  EXPECT_NE(late.error.value_or("").find("timed out"), std::string::npos) << late.error.value_or("");

  // Nothing listening.
  std::string closed;
  {
    // The server stops when it leaves this scope, so closed names a port that nothing listens on
    // unless something else takes it meanwhile.
    FakeNexusServer gone;
    closed = gone.base_url();
  }
  // The fixture's TearDown still unsets this.
  setenv("ASLTMM_TRANSLATE_BASE", closed.c_str(), 1);
  std::optional<json> refused = parse_json(call({{"text", "Hello"}}));
  ASSERT_TRUE(refused);
  EXPECT_EQ((*refused)["success"], false);
  EXPECT_EQ((*refused)["translated"], nullptr);
  // The wording of a refused connection comes from the HTTP layer, so only a non-trivial length is
  // checked.
  EXPECT_GT((*refused)["error"].get<std::string>().size(), 5u);
}

// Every case fails before any request is sent, so the server records nothing. Blank text is
// checked before the language: " " with a bad target still gives "Empty content". U+3000 counts as
// blank. A code may have up to 35 characters; an empty code, a 36-character one, or one holding &,
// #, a space, | or non-ASCII letters is refused.
TEST_F(TranslateTest, BlankTextAndBadLanguagesSendNothing) {
  struct Case {
    json args;
    const char* error;
  };
  const Case cases[] = {
      {{{"text", ""}}, "Empty content"},
      {{{"text", "  \t\n\u3000"}, {"targetLang", "en"}}, "Empty content"},
      {{{"text", " "}, {"targetLang", "en&x=1"}}, "Empty content"},
      {{{"text", "Hello"}, {"targetLang", ""}}, "Invalid target language"},
      {{{"text", "Hello"}, {"targetLang", "en&x=1"}}, "Invalid target language"},
      {{{"text", "Hello"}, {"targetLang", "en#"}}, "Invalid target language"},
      {{{"text", "Hello"}, {"targetLang", "zh CN"}}, "Invalid target language"},
      {{{"text", "Hello"}, {"targetLang", "zh|en"}}, "Invalid target language"},
      {{{"text", "Hello"}, {"targetLang", "中文"}}, "Invalid target language"},
      {{{"text", "Hello"}, {"targetLang", std::string(36, 'a')}}, "Invalid target language"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.dump());
    EXPECT_EQ(call(c.args), std::string(R"({"success":false,"translated":null,"error":")") + c.error + "\"}");
  }
  EXPECT_TRUE(server.requests().empty());
  // The longest code that is taken.
  EXPECT_EQ(call({{"text", "Hello"}, {"targetLang", std::string(35, 'a')}}),
            R"({"success":true,"translated":"[)" + std::string(35, 'a') + R"(] Hello","error":null})");
}

TEST(TranslateBase, OnlyALoopbackAddressReplacesTheService) {
  const char* cases[][2] = {
      {"http://127.0.0.1:8123", "http://127.0.0.1:8123"},
      {"http://localhost:9", "http://localhost:9"},
      {"https://translate.example.com", kTranslateBase},
      {"http://127.0.0.1:8123/get?q=", kTranslateBase},
      {"http://127.0.0.1.example.com:80", kTranslateBase},
  };
  for (const auto& c : cases) {
    setenv("ASLTMM_TRANSLATE_BASE", c[0], 1);
    EXPECT_EQ(translate_base(), c[1]) << c[0];
  }
  unsetenv("ASLTMM_TRANSLATE_BASE");
  EXPECT_EQ(translate_base(), kTranslateBase);
}

}  // namespace
}  // namespace aslt
