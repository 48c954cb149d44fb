// The shell in a real GTK main loop: the page's calls reach the dispatcher, replies and events reach the page.
#include "shell/web_shell.h"

#include <gtest/gtest.h>

#include <thread>

#include "lib/worker_pool.h"
#include "platform/main_thread.h"

namespace aslt {
namespace {

// Evaluates a script (an async function body) and returns its result as JSON text.
std::string eval(WebKitWebView* view, const std::string& body) {
  // The callback fills this object, and eval spins the main loop until done is set or the deadline
  // passes.
  struct Out {
    std::string text;
    bool done = false;
  } out;
  // The body runs as an async function, so it may await. The settled value is turned into JSON
  // text, and a failure becomes text starting with "error: ".
  webkit_web_view_call_async_javascript_function(
      view, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
      [](GObject* src, GAsyncResult* res, gpointer data) {
        auto* o = static_cast<Out*>(data);
        GError* err = nullptr;
        JSCValue* v = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(src), res, &err);
        if (v) {
          gchar* s = jsc_value_to_json(v, 0);
          o->text = s ? s : "null";
          g_free(s);
          g_object_unref(v);
        } else {
          o->text = std::string("error: ") + (err ? err->message : "?");
          if (err) g_error_free(err);
        }
        o->done = true;
      },
      &out);
  // Each iteration blocks on the default GLib context for up to 20 seconds in all. On timeout the
  // text is whatever was set so far, empty if nothing.
  auto deadline = g_get_monotonic_time() + 20 * G_USEC_PER_SEC;
  while (!out.done && g_get_monotonic_time() < deadline) g_main_context_iteration(nullptr, TRUE);
  return out.text;
}

// One shell for the whole file: the asset scheme can be registered only once per process.
class WebShellTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Without a display or a GTK init, shell_ stays null and SetUp skips every test.
    if (!std::getenv("DISPLAY") || !gtk_init_check(nullptr, nullptr)) return;
    // There are three commands: a sync echo that needs text v, an async one that rejects with
    // text, and an async one that emits a progress event while it runs.
    table_ = {
        {"echo_sync", CommandKind::Sync, {{"v", ArgKind::Text}},
         [](CommandContext&, const Args& a) { return Reply::ok(ojson{{"got", a.text("v")}}); }},
        {"fail_async", CommandKind::Async, {},
         [](CommandContext&, const Args&) { return Reply::reject_text("出错了"); }},
        {"emit_from_worker", CommandKind::Async, {},
         [](CommandContext& ctx, const Args&) {
           ctx.events->emit("nexus://progress", ojson{{"current", 1}, {"total", 2}});
           return Reply::ok();
         }},
    };
    AppContext c;
    c.product_name = "ASLT Mod Manager";
    c.window.title = c.product_name;
    c.start_uri = std::string(kAssetOrigin) + "/";
    shell_ = new WebShell(c, false);
    // The shell is passed for both of the last two context slots, and the first two are left null.
    dispatcher_ = std::make_unique<Dispatcher>(table_, CommandContext{nullptr, nullptr, shell_, shell_});
    shell_->create(dispatcher_.get());
    // Polls every 20 ms until the page has loaded and window.__ASLT__ exists, so no test races the
    // page setup.
    eval(shell_->view(), "await new Promise(r => { const f = () => document.readyState === 'complete' && "
                         "window.__ASLT__ ? r() : setTimeout(f, 20); f(); }); return true;");
  }

  void SetUp() override {
    if (!shell_) GTEST_SKIP() << "needs a display";
  }

  // These are static so that the table, shell and dispatcher, built once in SetUpTestSuite, serve
  // every test.
  static inline std::vector<Command> table_;
  static inline WebShell* shell_ = nullptr;  // lives with the GTK window
  static inline std::unique_ptr<Dispatcher> dispatcher_;
};

TEST_F(WebShellTest, CallsResolveAndRejectThroughTheEnvelope) {
  // Values resolve the page's promise, and rejections reach catch as the error value. Unknown
  // commands and missing required arguments reject with the dispatcher's message text.
  EXPECT_EQ(eval(shell_->view(), "return await window.__ASLT__.invoke('echo_sync', {v: 'ä'});"), R"({"got":"ä"})");
  EXPECT_EQ(eval(shell_->view(),
                 "try { await window.__ASLT__.invoke('fail_async', {}); return 'resolved'; } "
                 "catch (e) { return e; }"),
            R"("出错了")");
  EXPECT_EQ(eval(shell_->view(), "try { await window.__ASLT__.invoke('nope'); } catch (e) { return e; }"),
            R"("Command nope not found")");
  EXPECT_EQ(eval(shell_->view(), "try { await window.__ASLT__.invoke('echo_sync', {}); } catch (e) { return e; }"),
            R"("invalid args `v` for command `echo_sync`: command echo_sync missing required key v")");
}

TEST_F(WebShellTest, MessagesPostedStraightToTheChannelAreChecked) {
  // The envelope the channel answers to a message posted without the injected script.
  auto post = [](const std::string& message) {
    // Posts straight to the aslt message handler, bypassing window.__ASLT__, and parses the
    // envelope it answers. A reply that is not JSON is kept as a JSON string.
    std::string got = eval(shell_->view(), "return JSON.parse(await window.webkit.messageHandlers.aslt.postMessage(" +
                                               message + "));");
    return parse_json(got).value_or(json(got));
  };
  const json malformed = json::parse(R"({"ok":false,"error":"malformed message"})");
  // Deeper than any parser's stack: rejected, and the program lives on.
  EXPECT_EQ(post("'{\"kind\":\"invoke\",\"cmd\":\"echo_sync\",\"args\":{\"v\":' + '['.repeat(300000) + "
                 "']'.repeat(300000) + '}}'"),
            malformed);
  // 126 nested arrays in an extra argument are accepted, and the reply holds only got, so depth
  // alone decides the 300000-deep refusal above.
  EXPECT_EQ(post("'{\"kind\":\"invoke\",\"cmd\":\"echo_sync\",\"args\":{\"v\":\"x\",\"deep\":' + "
                 "'['.repeat(126) + ']'.repeat(126) + '}}'"),
            json::parse(R"({"ok":true,"value":{"got":"x"}})"));
  // A posted object, number or null is not text, and text with trailing characters after the JSON
  // is refused the same way.
  for (const char* not_text : {"{kind: 'invoke', cmd: 'echo_sync', args: {v: 'x'}}", "42", "null"})
    EXPECT_EQ(post(not_text), malformed) << not_text;
  EXPECT_EQ(post("'{\"kind\":\"invoke\",\"cmd\":\"echo_sync\"} x'"), malformed);
  // After every refusal, the bridge still answers normal calls.
  EXPECT_EQ(eval(shell_->view(), "return await window.__ASLT__.invoke('echo_sync', {v: 'still here'});"),
            R"({"got":"still here"})");
}

TEST_F(WebShellTest, EventsFromAWorkerReachListenersUntilTheyUnlisten) {
  // Listens, triggers one emission, unlistens, then triggers another. The 300 ms pauses leave time
  // for delivery, so only the first event may land in seen.
  std::string got = eval(shell_->view(), R"(
    const seen = [];
    const stop = await window.__ASLT__.listen('nexus://progress', (e) => seen.push(e));
    await window.__ASLT__.invoke('emit_from_worker');
    await new Promise(r => setTimeout(r, 300));
    stop();
    await window.__ASLT__.invoke('emit_from_worker');
    await new Promise(r => setTimeout(r, 300));
    return seen;)");
  // Each event reaches the listener as an object holding the event name and its payload.
  EXPECT_EQ(json::parse(got), json::parse(R"([{"event":"nexus://progress","payload":{"current":1,"total":2}}])"))
      << got;
}

TEST_F(WebShellTest, ServesThePageWithItsPolicyAndTheWindowOptions) {
  // document.title must equal the product name given in AppContext.
  EXPECT_EQ(eval(shell_->view(), "return document.title;"), R"("ASLT Mod Manager")");
  // The style element carries the nonce the shell wrote in, not the placeholder.
  EXPECT_EQ(eval(shell_->view(), "return document.querySelector('style').nonce.length > 10 && "
                                 "!document.documentElement.outerHTML.includes('__ASLT_STYLE_NONCE__');"),
            "true");
  // Decorations off and a 1400 by 900 default size are expected, though SetUpTestSuite sets only
  // the title and the start URI.
  EXPECT_FALSE(gtk_window_get_decorated(shell_->window()));
  gint w = 0, h = 0;
  gtk_window_get_default_size(shell_->window(), &w, &h);
  EXPECT_EQ(w, 1400);
  EXPECT_EQ(h, 900);
}

}  // namespace
}  // namespace aslt
