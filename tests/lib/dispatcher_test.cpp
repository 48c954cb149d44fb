/*
 * Checks how Dispatcher runs a table of Command entries: invoke_handler looks up the Call's name,
 * returns false for unknown names, and otherwise converts each declared argument by its ArgKind
 * and hands a Reply to the callback. Most tests build their table from echo bodies, so the reply
 * shows exactly what the argument conversion produced or the rejection text it made. Other tests
 * cover exact name matching, quoting of long bad values, the State argument that needs an AppState
 * in the context, where Sync and Async bodies run, and the reply helpers.
 */
#include "lib/dispatcher.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

namespace aslt {
namespace {

// A body that echoes the taken argument back, so a test sees exactly what the dispatcher handed over.
Command echo(const std::string& name, ArgKind kind, CommandKind run = CommandKind::Sync) {
  // The body switches on the kind captured when the command was built, so each table entry echoes
  // with the accessor matching its declaration.
  return Command{name, run, {{"v", kind}}, [kind](CommandContext&, const Args& a) {
                   switch (kind) {
                     case ArgKind::Text: return Reply::ok(a.text("v"));
                     case ArgKind::OptText: return Reply::ok(a.opt_text("v") ? ojson(*a.opt_text("v")) : ojson());
                     case ArgKind::U8: return Reply::ok(a.u8("v"));
                     case ArgKind::U64: return Reply::ok(a.u64("v"));
                     case ArgKind::TextList: return Reply::ok(a.texts("v"));
                     // The expected reply at the "any" case has its keys sorted although ojson
                     // keeps insertion order: the args were parsed as json in call(), which orders
                     // keys, before the dump and re-parse here.
                     case ArgKind::AnyJson: return Reply::ok(ojson::parse(a.value("v").dump()));
                     default: return Reply::ok();
                   }
                 }};
}

struct Outcome {
  bool handled;
  Reply reply;
};

// A new Dispatcher per call. The promise carries the Reply back from whichever thread runs the
// callback, and get() blocks until it arrives. An unhandled name returns at once with an empty
// reply and no wait.
Outcome call(const std::vector<Command>& table, const std::string& name, const std::string& args,
             AppState* state = nullptr) {
  Dispatcher d(table, CommandContext{state});
  std::promise<Reply> p;
  bool handled = d.invoke_handler(Call{name, json::parse(args)}, [&](Reply r) { p.set_value(std::move(r)); });
  if (!handled) return {false, {}};
  return {true, p.get_future().get()};
}

TEST(Dispatcher, ArgumentKinds) {
  const std::vector<Command> table = {echo("u8", ArgKind::U8), echo("u64", ArgKind::U64),
                                      echo("text", ArgKind::Text), echo("opt", ArgKind::OptText),
                                      echo("list", ArgKind::TextList), echo("any", ArgKind::AnyJson)};
  struct Case {
    const char* command;
    const char* args;
    bool resolved;
    const char* value;  // reply as JSON, or the start of the rejection text
  };
  // u8 accepts 0 to 255 and rejects negatives, fractions, strings, null and a missing key.
  // 18446744073709551616 is one above the u64 maximum and is rejected as the wrong type, not an
  // out-of-range value. Extra keys are ignored, and an optional text accepts a missing key or
  // null. A list fails on its first element that is not a string.
  const Case cases[] = {
      {"u8", R"({"v":0})", true, "0"},
      {"u8", R"({"v":255})", true, "255"},
      {"u8", R"({"v":256})", false, "invalid args `v` for command `u8`: invalid value: integer `256`"},
      {"u8", R"({"v":-1})", false, "invalid args `v` for command `u8`: invalid value: integer `-1`"},
      {"u8", R"({"v":2.5})", false, "invalid args `v` for command `u8`: invalid type: floating point"},
      {"u8", R"({"v":"3"})", false, "invalid args `v` for command `u8`: invalid type: string"},
      {"u8", R"({"v":null})", false, "invalid args `v` for command `u8`: invalid type: null"},
      {"u8", R"({})", false, "invalid args `v` for command `u8`: command u8 missing required key v"},
      {"u64", R"({"v":18446744073709551615})", true, "18446744073709551615"},
      {"u64", R"({"v":18446744073709551616})", false, "invalid args `v` for command `u64`: invalid type"},
      {"text", R"({"v":"x","extra":1})", true, R"("x")"},
      {"text", R"({"v":1})", false, "invalid args `v` for command `text`: invalid type: integer `1`"},
      {"opt", R"({})", true, "null"},
      {"opt", R"({"v":null})", true, "null"},
      {"opt", R"({"v":"en"})", true, R"("en")"},
      {"opt", R"({"v":true})", false, "invalid args `v` for command `opt`: invalid type: boolean"},
      {"list", R"({"v":["a","b"]})", true, R"(["a","b"])"},
      {"list", R"({"v":["a",2]})", false, "invalid args `v` for command `list`: invalid type: integer `2`"},
      {"list", R"({"v":"a"})", false, "invalid args `v` for command `list`: invalid type: string"},
      {"any", R"({"v":null})", true, "null"},
      {"any", R"({"v":{"b":1,"a":[2]}})", true, R"({"a":[2],"b":1})"},
      {"any", R"({})", false, "invalid args `v` for command `any`: command any missing required key v"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.args);
    Outcome o = call(table, c.command, c.args);
    ASSERT_TRUE(o.handled);
    EXPECT_EQ(o.reply.resolved, c.resolved);
    if (c.resolved) {
      EXPECT_EQ(o.reply.value.dump(), c.value);
    } else {
      ASSERT_TRUE(o.reply.value.is_string());
      // Only the start of a rejection is compared, so the cases need not spell out the rest of the
      // message.
      EXPECT_EQ(o.reply.value.get<std::string>().rfind(c.value, 0), 0u) << o.reply.value.get<std::string>();
    }
  }
}

TEST(Dispatcher, NamesMatchExactly) {
  const std::vector<Command> table = {echo("app_init", ArgKind::OptText)};
  // Case and a trailing space both make a miss, so names are compared byte for byte with no
  // normalising.
  EXPECT_FALSE(call(table, "App_Init", "{}").handled);
  EXPECT_FALSE(call(table, "app_init ", "{}").handled);
  EXPECT_TRUE(call(table, "app_init", "{}").handled);
  EXPECT_EQ(Dispatcher::not_found_text("App_Init"), "Command App_Init not found");
}

// A bad value of any size is quoted with its first hundred characters only, never cut inside a character.
TEST(Dispatcher, RejectionsQuoteTheStartOfALongValue) {
  const std::vector<Command> table = {echo("u8", ArgKind::U8), echo("list", ArgKind::TextList)};
  const std::string big(10 * 1024 * 1024, 'x');
  const std::string hundred(100, 'x');
  std::string wide;
  // 150 two-byte characters, 300 bytes; the quote keeps 100 characters, which are the first 200
  // bytes, then the ellipsis.
  for (int i = 0; i < 150; ++i) wide += "é";
  struct Case {
    const char* command;
    json args;
    std::string text;
  };
  const Case cases[] = {
      {"u8", {{"v", big}}, "invalid args `v` for command `u8`: invalid type: string \"" + hundred + "…\", expected u8"},
      {"list", {{"v", json::array({1, big})}}, "invalid args `v` for command `list`: invalid type: integer `1`, expected a string"},
      {"list", {{"v", json::array({"a", json::array({big})})}}, "invalid args `v` for command `list`: invalid type: sequence, expected a string"},
      {"u8", {{"v", wide}}, "invalid args `v` for command `u8`: invalid type: string \"" + wide.substr(0, 200) + "…\", expected u8"},
      {"u8", {{"v", hundred}}, "invalid args `v` for command `u8`: invalid type: string \"" + hundred + "\", expected u8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 60));
    Outcome o = call(table, c.command, c.args.dump());
    ASSERT_TRUE(o.handled);
    EXPECT_EQ(o.reply.value, c.text);
  }
  // An unknown name in the not-found text is cut the same way, to 100 characters and an ellipsis.
  EXPECT_EQ(Dispatcher::not_found_text(big), "Command " + hundred + "… not found");
}

TEST(Dispatcher, StateMustBeRegistered) {
  const std::vector<Command> table = {
      {"needs_state", CommandKind::Sync, {{"", ArgKind::State}}, [](CommandContext&, const Args&) {
         return Reply::ok(true);
       }}};
  // With no AppState in the context, the call is rejected with this text instead of running the
  // body.
  Outcome missing = call(table, "needs_state", "{}");
  EXPECT_EQ(missing.reply.value, ojson("state not managed for field `state` on command `needs_state`. You must "
                                       "call `.manage()` before using this command"));
  AppState state;
  EXPECT_TRUE(call(table, "needs_state", "{}", &state).reply.resolved);
}

TEST(Dispatcher, SyncRunsOnTheCallerAsyncOnAWorker) {
  std::thread::id caller = std::this_thread::get_id();
  auto where = [](CommandContext&, const Args&) {
    return Reply::ok(std::hash<std::thread::id>{}(std::this_thread::get_id()));
  };
  const std::vector<Command> table = {{"s", CommandKind::Sync, {}, where}, {"a", CommandKind::Async, {}, where}};
  auto id = std::hash<std::thread::id>{}(caller);
  // Thread ids are compared through their hashes, which the reply can carry as a number.
  EXPECT_EQ(call(table, "s", "{}").reply.value.get<size_t>(), id);
  EXPECT_NE(call(table, "a", "{}").reply.value.get<size_t>(), id);
}

TEST(Dispatcher, AsyncCallsRunConcurrently) {
  // Two calls of one asynchronous command that each wait for the other would deadlock on a single worker.
  std::promise<void> first_started, second_started;
  auto f1 = first_started.get_future().share(), f2 = second_started.get_future().share();
  std::atomic<int> n{0};
  // The shared counter tells the first call from the second, so each signals its own start and
  // then waits for the other.
  const std::vector<Command> table = {{"wait", CommandKind::Async, {}, [&](CommandContext&, const Args&) {
                                         if (n++ == 0) {
                                           first_started.set_value();
                                           f2.wait();
                                         } else {
                                           second_started.set_value();
                                           f1.wait();
                                         }
                                         return Reply::ok();
                                       }}};
  Dispatcher d(table, CommandContext{});
  std::promise<void> r1, r2;
  d.invoke_handler(Call{"wait", json::object()}, [&](Reply) { r1.set_value(); });
  d.invoke_handler(Call{"wait", json::object()}, [&](Reply) { r2.set_value(); });
  // The bounded waits turn a deadlock into a failed expectation instead of a test that never
  // finishes.
  EXPECT_EQ(r1.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(r2.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
}

TEST(ReplyHelpers, ErrorsBecomeBareTextRejections) {
  Reply done = unit_result_reply(Status{});
  EXPECT_TRUE(done.resolved);
  EXPECT_TRUE(done.value.is_null());
  // The error's message becomes the whole rejection value, with no prefix or wrapping object.
  Reply failed = unit_result_reply(make_error("路径不存在"));
  EXPECT_FALSE(failed.resolved);
  EXPECT_EQ(failed.value, ojson("路径不存在"));
  Reply value = json_result_reply(ojson{{"b", 1}, {"a", 2}});
  EXPECT_EQ(value.value.dump(), R"({"b":1,"a":2})");  // record keys stay in definition order
}

}  // namespace
}  // namespace aslt
