// The Nexus Mods client and its commands against the fake server.
#include <gtest/gtest.h>

#include <future>

#include "fakes/fake_credential_store.h"
#include "fakes/fake_nexus_server.h"
#include "fakes/temp_home.h"
#include "lib/dispatcher.h"
#include "main/command_table.h"
#include "nexus/client.h"
#include "nexus/endpoints.h"
#include "platform/platform.h"

namespace aslt {
namespace {

using fakes::FakeHttpReply;
using fakes::FakeNexusServer;

// A distinctive key, so that any leak can be found by a plain substring search.
constexpr const char* kKey = "KEY-7f3a9c-recognisable";

class NexusClientTest : public ::testing::Test {
 protected:
  // The fake server accepts only kKey, and mod 47's files are deliberately listed out of id and
  // time order. The environment variable points the client at the fake server before any client is
  // built; TearDown removes it.
  void SetUp() override {
    server.set_accepted_key(kKey);
    setenv("ASLTMM_NEXUS_API_BASE", server.base_url().c_str(), 1);
    use_key(kKey);
    server.add_mod("ashenlattice", 47, FakeNexusServer::sample_mod(47, "Lattice Tweaks", "1.2"));
    server.set_files("ashenlattice", 47,
                     FakeNexusServer::files_reply({FakeNexusServer::sample_file(100, "Old", "1.0", 1600000000),
                                                   FakeNexusServer::sample_file(120, "New", "1.2", 1700000000),
                                                   FakeNexusServer::sample_file(110, "Mid", "1.1", 1650000000)}));
  }
  void TearDown() override { unsetenv("ASLTMM_NEXUS_API_BASE"); }

  // The stored settings: the key in the credential store, the domain in config.json.
  void use_key(std::optional<std::string> key, std::optional<std::string> domain = std::nullopt) {
    // With "{}" no domain is configured, and calls without a domain go to ashenlattice, as the
    // list-files test shows.
    store.key = key;
    fakes::write_text(home.data_home() / "ASLTModManager" / "config.json",
                      domain ? "{\"nexusGameDomain\": \"" + *domain + "\"}" : "{}");
  }

  // Builds the client from kKey directly, not from the store, so the tests of the fetch functions
  // do not depend on use_key.
  NexusClient client() {
    Result<NexusClient> c = build_nexus_client(kKey);
    EXPECT_TRUE(c.ok());
    return c.value();
  }

  // One call through the dispatcher, as the page makes it; waits for the worker's reply.
  Reply call(const std::string& name, json args = json::object()) {
    // Each call gets a fresh AppState and dispatcher, so no state carries over between calls.
    AppState state;
    CommandContext ctx;
    ctx.state = &state;
    ctx.platform = &platform;
    Dispatcher dispatcher(command_table(), ctx);
    // The reply arrives through a callback from the worker. The future blocks until it is set, and
    // invoke_handler must report that the call was accepted.
    std::promise<Reply> promise;
    std::future<Reply> reply = promise.get_future();
    EXPECT_TRUE(dispatcher.invoke_handler(Call{name, std::move(args)}, [&](Reply r) { promise.set_value(r); }));
    return reply.get();
  }

  fakes::TempHome home;
  fakes::FakeCredentialStore store;
  // The fake credential store is the only platform service these commands use here; the first two
  // members are null.
  Platform platform{nullptr, nullptr, &store};
  FakeNexusServer server;
};

TEST_F(NexusClientTest, ValidateKeyReadsUserAndRateLimits) {
  Reply reply = call("nexus_validate_key");
  ASSERT_TRUE(reply.resolved) << reply.value.dump();
  // Key order in the reply is fixed; the rate limits come from the fake server's headers.
  EXPECT_EQ(reply.value.dump(),
            R"({"ok":true,"username":"TestPlayer","userId":4242,"isPremium":false,)"
            R"("rateLimit":{"hourlyLimit":100,"hourlyRemaining":99,"dailyLimit":2500,"dailyRemaining":2499},)"
            R"("error":null})");
  std::vector<fakes::FakeHttpRequest> sent = server.requests();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].target, "/v1/users/validate.json");
  // The default headers, in order.
  std::vector<std::string> names;
  // Only the three default headers are picked out, keeping their order as sent.
  for (const auto& [name, value] : sent[0].headers)
    if (name == "apikey" || name == "accept" || name == "user-agent") names.push_back(name + ": " + value);
  EXPECT_EQ(names, (std::vector<std::string>{std::string("apikey: ") + kKey, "accept: application/json",
                                             "user-agent: ASLTModManager/1.0.0 (+https://github.com/aslt/asltmm)"}));
}

TEST_F(NexusClientTest, ValidateKeyRefusalIsAResultNotARejection) {
  // Surrounding blanks and the newline are trimmed before sending, and the server refuses the
  // other key. A refusal resolves with ok false and "HTTP 401" rather than rejecting. A
  // non-numeric rate-limit header becomes null.
  use_key(std::string("  OTHER-KEY\n"));
  server.set_rate_limit_headers({{"x-rl-hourly-limit", "100"}, {"x-rl-hourly-remaining", "n/a"},
                                 {"x-rl-daily-limit", "2500"}, {"x-rl-daily-remaining", "12"}});
  Reply reply = call("nexus_validate_key");
  ASSERT_TRUE(reply.resolved);
  EXPECT_EQ(reply.value.dump(),
            R"({"ok":false,"username":null,"userId":null,"isPremium":null,)"
            R"("rateLimit":{"hourlyLimit":100,"hourlyRemaining":null,"dailyLimit":2500,"dailyRemaining":12},)"
            R"("error":"HTTP 401"})");
  EXPECT_EQ(server.requests().at(0).header("apikey"), "OTHER-KEY");  // trimmed
}

TEST_F(NexusClientTest, ValidateKeyOtherReplies) {
  // Any JSON body with status 200 counts as a valid key, even an array without user fields.
  server.set_reply("/v1/users/validate.json", FakeHttpReply::json_body(200, json::array({1})));
  Reply any_json = call("nexus_validate_key");
  ASSERT_TRUE(any_json.resolved);
  EXPECT_EQ(any_json.value["ok"], true);
  EXPECT_TRUE(any_json.value["username"].is_null() && any_json.value["userId"].is_null());
  EXPECT_TRUE(any_json.value["rateLimit"]["hourlyLimit"].is_null());  // a fixed reply carries no headers

  // A malformed body is a rejection carrying the parse-failure prefix, unlike a refused key.
  server.set_reply("/v1/users/validate.json", FakeHttpReply::text(200, "{\"name\":"));
  Reply malformed = call("nexus_validate_key");
  EXPECT_FALSE(malformed.resolved);
  EXPECT_EQ(malformed.value.get<std::string>().rfind("解析响应失败: ", 0), 0u) << malformed.value.dump();

  // A reply whose body cannot be read whole: a refusal still gives its status, a success the parse message.
  FakeHttpReply cut = FakeHttpReply::text(403, "{\"message\": \"");
  // The announced length exceeds the body, so the read fails. A 403 still reports its status; a
  // 200 becomes a parse rejection.
  cut.content_length = 4096;
  server.set_reply("/v1/users/validate.json", cut);
  Reply refused = call("nexus_validate_key");
  ASSERT_TRUE(refused.resolved) << refused.value.dump();
  EXPECT_EQ(refused.value["error"], "HTTP 403");
  cut.status = 200;
  server.set_reply("/v1/users/validate.json", cut);
  Reply unread = call("nexus_validate_key");
  EXPECT_FALSE(unread.resolved);
  EXPECT_EQ(unread.value.get<std::string>().rfind("解析响应失败: ", 0), 0u) << unread.value.dump();

  use_key(std::nullopt);
  Reply no_key = call("nexus_validate_key");
  EXPECT_FALSE(no_key.resolved);
  EXPECT_EQ(no_key.value, "尚未配置 Nexus API Key（请到设置页粘贴）");

  // The position in the message is 1-based: 'a', 'b', then the blank is the 3rd character.
  use_key(std::string("ab cd"));
  EXPECT_EQ(call("nexus_validate_key").value, "API Key 第 3 个字符是空白字符，请检查是否多复制了空格或换行");

  // A key that cannot be read is reported as such, never as no key; nothing is sent.
  size_t sent = server.requests().size();
  use_key(std::string(kKey));
  // A locked store and a failing read each get their own message, and list_files fails the same
  // way. The request count shows that nothing reached the server.
  store.locked = true;
  EXPECT_EQ(call("nexus_validate_key").value, "系统密钥环已锁定，无法读取 Nexus API Key（请解锁密钥环后重试）");
  store.locked = false;
  store.fail_reads = "The name org.freedesktop.secrets was not provided by any .service files";
  EXPECT_EQ(call("nexus_validate_key").value,
            "无法读取系统凭据存储中的 Nexus API Key: The name org.freedesktop.secrets was not provided by any "
            ".service files");
  EXPECT_EQ(call("nexus_list_files", json{{"modId", 47}}).value.get<std::string>().rfind("无法读取系统凭据存储", 0), 0u);
  EXPECT_EQ(server.requests().size(), sent);
}

TEST_F(NexusClientTest, ListFilesKeepsReplyOrderAndUsesTheDomain) {
  // An empty domain is treated as none. The reply keeps the server's order (100, 120, 110), and
  // the request asks only for main files.
  Reply reply = call("nexus_list_files", json{{"modId", 47}, {"domain", ""}});
  ASSERT_TRUE(reply.resolved) << reply.value.dump();
  ASSERT_EQ(reply.value.size(), 3u);
  EXPECT_EQ(reply.value[0].dump(),
            R"({"fileId":100,"name":"Old","version":"1.0","fileName":"Old-1.0-1600000000.zip",)"
            R"("categoryName":"MAIN","uploadedTimestamp":1600000000,"sizeKb":2048})");
  EXPECT_EQ(reply.value[1]["fileId"], 120);
  EXPECT_EQ(reply.value[2]["fileId"], 110);
  EXPECT_EQ(server.requests().back().target, "/v1/games/ashenlattice/mods/47/files.json?category=main");

  use_key(kKey, std::string("otherdomain"));
  server.set_files("otherdomain", 5, FakeNexusServer::files_reply({}));
  EXPECT_EQ(call("nexus_list_files", json{{"modId", 5}, {"domain", nullptr}}).value, ojson::array());
  // path excludes the query string, unlike target. A null domain takes the configured one, and a
  // given domain overrides it.
  EXPECT_EQ(server.requests().back().path, "/v1/games/otherdomain/mods/5/files.json");
  call("nexus_list_files", json{{"modId", 5}, {"domain", "given"}});
  EXPECT_EQ(server.requests().back().path, "/v1/games/given/mods/5/files.json");

  size_t before = server.requests().size();
  // The domain is checked before any request. The message names the first illegal character, here
  // '.'.
  Reply bad = call("nexus_list_files", json{{"modId", 5}, {"domain", "../users"}});
  EXPECT_FALSE(bad.resolved);
  EXPECT_EQ(bad.value, "域名 '../users' 包含非法字符 '.'，只允许英文、数字、连字符和下划线");
  EXPECT_EQ(server.requests().size(), before);

  EXPECT_EQ(call("nexus_list_files", json{{"modId", 404}}).value, "Nexus files.json HTTP 404");
  // A negative modId is rejected rather than sent.
  EXPECT_FALSE(call("nexus_list_files", json{{"modId", -1}}).resolved);
}

TEST_F(NexusClientTest, ModInfoAndLatestMainFile) {
  Result<NexusModInfo> info = fetch_mod_info(client(), "ashenlattice", 47);
  ASSERT_TRUE(info.ok()) << info.error();
  EXPECT_EQ(info->name, "Lattice Tweaks");
  EXPECT_EQ(info->author, "ModAuthor");
  EXPECT_EQ(info->mod_downloads, 1234);
  EXPECT_EQ(info->updated_timestamp, 1700000000);
  EXPECT_EQ(server.requests().back().target, "/v1/games/ashenlattice/mods/47.json");

  Result<std::optional<NexusFileInfo>> latest = fetch_latest_main_file(client(), "ashenlattice", 47);
  ASSERT_TRUE(latest.ok());
  ASSERT_TRUE(latest->has_value());
  // The chosen file is 120, the newest of the three, even though it is second in the reply.
  EXPECT_EQ((*latest)->file_id, 120u);

  // A files value that is not an array gives success with no file rather than an error.
  server.set_files("ashenlattice", 48, json{{"files", "none"}});
  server.add_mod("ashenlattice", 48, FakeNexusServer::sample_mod(48, "Empty", "1"));
  Result<std::optional<NexusFileInfo>> none = fetch_latest_main_file(client(), "ashenlattice", 48);
  ASSERT_TRUE(none.ok());
  EXPECT_FALSE(none->has_value());
}

TEST_F(NexusClientTest, DownloadLinkEncodesTheKeyAndNeedsKeyAndExpiry) {
  NxmLink link{"ashenlattice", 47, 120, std::string("a b/c+é~"), -5};
  Result<std::string> uri = fetch_download_link(client(), link);
  ASSERT_TRUE(uri.ok()) << uri.error();
  // A negative expires value is passed through as given.
  EXPECT_EQ(*uri, server.base_url() + "/cdn/ashenlattice/47/120/file.zip?md5=abc&expires=-5&user_id=4242");
  // The key is percent-encoded: space to %20, '/' to %2F, '+' to %2B, 'é' to its two UTF-8 bytes
  // %C3%A9, while '~' stays.
  EXPECT_EQ(server.requests().back().target,
            "/v1/games/ashenlattice/mods/47/files/120/download_link.json?key=a%20b%2Fc%2B%C3%A9~&expires=-5");

  size_t before = server.requests().size();
  // A missing key, a missing expiry or an empty domain is refused before anything is sent.
  NxmLink no_key{"ashenlattice", 47, 120, std::nullopt, 1};
  EXPECT_EQ(fetch_download_link(client(), no_key).error(),
            "NXM 链接缺少 key 参数（非 Premium 用户必须从浏览器点击 Mod Manager Download）");
  NxmLink no_expiry{"ashenlattice", 47, 120, std::string("k"), std::nullopt};
  EXPECT_EQ(fetch_download_link(client(), no_expiry).error(), "NXM 链接缺少 expires 参数");
  NxmLink empty_domain{"", 47, 120, std::string("k"), 1};
  EXPECT_FALSE(fetch_download_link(client(), empty_domain).ok());
  EXPECT_EQ(server.requests().size(), before);  // nothing was sent

  const char* path = "/v1/games/ashenlattice/mods/47/files/120/download_link.json";
  // An empty array, an object instead of an array, an entry without URI and a null URI all give
  // the same empty-reply error.
  for (const char* body : {"[]", "{\"URI\":\"x\"}", "[{\"name\":\"CDN\"}]", "[{\"URI\":null}]"}) {
    server.set_reply(path, FakeHttpReply::text(200, body));
    EXPECT_EQ(fetch_download_link(client(), link).error(), "download_link 返回为空") << body;
  }
}

// A refused download link says why, in the API's words, beside its status; neither key, no control character and
// at most 300 characters of it.
TEST_F(NexusClientTest, ARefusedDownloadLinkSaysWhy) {
  // Contains '/' and '+', so its percent-encoded form differs from the raw key; both must be
  // masked.
  const std::string dl_key = "dl-Kq8/Zr+e5xY2";
  NxmLink link{"ashenlattice", 47, 120, dl_key, 1};
  const std::string press_again = "This link has expired, press the Mod Manager Download button again.";
  const std::string premium =
      "You don't have permission to get download links from the API without visiting nexusmods.com - this is for "
      "premium users only.";
  // 250 + 100 + 1 = 351 characters. The message is trimmed of the surrounding blanks and then cut
  // to its first 300 characters.
  const std::string long_text = std::string(250, 'a') + std::string(100, 'e') + "é";  // cut at 300 characters
  struct Case {
    const char* what;
    FakeHttpReply reply;
    std::string error;
  };
  const Case cases[] = {
      {"410", FakeHttpReply::json_body(410, json{{"code", 410}, {"message", press_again}}),
       "download_link HTTP 410: " + press_again},
      {"403", FakeHttpReply::json_body(403, json{{"code", 403}, {"message", premium}}),
       "download_link HTTP 403: " + premium},
      {"400 with both keys",
       FakeHttpReply::json_body(400, json{{"message", "Key " + dl_key + " (" + percent_encode(dl_key) +
                                                           ") is not valid for " + kKey}}),
       "download_link HTTP 400: Key *** (***) is not valid for ***"},
      {"400 long", FakeHttpReply::json_body(400, json{{"message", " " + long_text + " "}}),
       "download_link HTTP 400: " + long_text.substr(0, 300)},
      {"403 controls", FakeHttpReply::json_body(403, json{{"message", "Expired\x1b[2J\n[nexus] forged"}}),
       "download_link HTTP 403: Expired\\u{1b}[2J\\n[nexus] forged"},
      {"403 no message", FakeHttpReply::json_body(403, json{{"code", 403}}), "download_link HTTP 403"},
      {"403 message of another type", FakeHttpReply::json_body(403, json{{"message", 5}}), "download_link HTTP 403"},
      {"403 blank message", FakeHttpReply::json_body(403, json{{"message", "  "}}), "download_link HTTP 403"},
      {"403 not JSON", FakeHttpReply::text(403, "<html>Forbidden</html>"), "download_link HTTP 403"},
      {"404 keeps its status alone", FakeHttpReply::json_body(404, json{{"message", "gone"}}),
       "download_link HTTP 404"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    server.set_reply("/v1/games/ashenlattice/mods/47/files/120/download_link.json", c.reply);
    EXPECT_EQ(fetch_download_link(client(), link).error(), c.error);
  }
}

TEST_F(NexusClientTest, Md5SearchTakesEveryFailureAsNoMatch) {
  const std::string md5 = "0123456789abcdef0123456789abcdef";
  server.add_md5("ashenlattice", md5, json::parse(R"([{"mod":{"mod_id":47,"name":"Lattice Tweaks"},
    "file_details":{"file_id":120,"name":"New","md5":"0123456789abcdef0123456789abcdef"}}])"));
  // A hit yields the mod id. An unknown hash and a malformed hash both give no match.
  EXPECT_EQ(md5_search_mod_id(client(), "ashenlattice", md5).value(), 47u);
  EXPECT_EQ(server.requests().back().target, "/v1/games/ashenlattice/mods/md5_search/" + md5 + ".json");
  EXPECT_EQ(md5_search_mod_id(client(), "ashenlattice", "ffffffffffffffffffffffffffffffff").value(), std::nullopt);
  EXPECT_EQ(md5_search_mod_id(client(), "ashenlattice", "../../users/validate").value(), std::nullopt);
  const char* path = "/v1/games/ashenlattice/mods/md5_search/0123456789abcdef0123456789abcdef.json";
  // 403, 429 and 500 are taken as no match. Only 401 becomes an error, because it says nothing
  // about the file.
  for (int status : {403, 429, 500}) {
    server.set_reply(path, FakeHttpReply::json_body(status, json{{"message", "no"}}));
    EXPECT_EQ(md5_search_mod_id(client(), "ashenlattice", md5).value(), std::nullopt) << status;
  }
  // A refused key is no answer about the file.
  server.set_reply(path, FakeHttpReply::json_body(401, json{{"message", "Please provide a valid API Key"}}));
  EXPECT_EQ(md5_search_mod_id(client(), "ashenlattice", md5).error(), "Nexus 拒绝了 API Key（HTTP 401），请到设置页检查");
}

// Each request's failure texts for the faults the service can show.
TEST_F(NexusClientTest, FailureTextsOfEachRequest) {
  FakeNexusServer other_host;  // where a redirect points
  FakeHttpReply redirect = FakeHttpReply::text(302, "");
  // The redirect targets a second server, so a followed redirect would show up in its request log.
  redirect.headers.push_back({"Location", other_host.base_url() + "/v1/users/validate.json"});
  FakeHttpReply slow = FakeHttpReply::json_body(200, json::object());
  // 3000 ms is well past the 300 ms timeout given to the transport case below.
  slow.delay = std::chrono::milliseconds(3000);
  // Replies whose body ends before the length they announce.
  auto cut_short = [](int status, std::string body) {
    FakeHttpReply r = FakeHttpReply::text(status, std::move(body));
    // Announces 1000 bytes more than are sent, so the body cannot be read whole.
    r.content_length = r.body.size() + 1000;
    return r;
  };

  struct Fault {
    const char* name;
    FakeHttpReply reply;
    std::string status;  // the status text filled in, or "" for the transport and parse cases
    bool transport;
  };
  // 2 << 20 is 2097152 bytes: an unterminated string too large to echo back. A 302 counts as a
  // status, not as a redirect to follow.
  const Fault faults[] = {
      {"401", FakeHttpReply::json_body(401, json{{"message", "Please provide a valid API Key"}}), "401", false},
      {"403", FakeHttpReply::json_body(403, json{{"code", 403}}), "403", false},
      {"404", FakeHttpReply::json_body(404, json{{"code", 404}}), "404", false},
      {"429", FakeHttpReply::json_body(429, json{{"msg", "Rate limit exceeded"}}), "429", false},
      {"500", FakeHttpReply::text(500, "oops"), "500", false},
      {"redirect", redirect, "302", false},
      {"malformed", FakeHttpReply::text(200, "{\"files\": [ }"), "", false},
      {"2 MiB broken", FakeHttpReply::text(200, "[\"" + std::string(2 << 20, 'x')), "", false},
      {"refusal cut short", cut_short(404, "{\"code\": 4"), "404", false},
      {"body cut short", cut_short(200, "{\"files\": ["), "", false},
      {"slow", slow, "", true},
  };
  struct Request {
    const char* path;
    std::function<std::string(const NexusClient&)> run;
    const char* transport;
    const char* status;
    const char* parse;
  };
  NxmLink link{"ashenlattice", 47, 120, std::string("k"), 1};
  // Each request has its own three prefixes: transport failure, HTTP status and parse failure.
  const Request requests[] = {
      {"/v1/games/ashenlattice/mods/47.json",
       [](const NexusClient& c) { return fetch_mod_info(c, "ashenlattice", 47).error(); }, "请求失败: ",
       "Nexus API HTTP ", "解析失败: "},
      {"/v1/games/ashenlattice/mods/47/files.json",
       [](const NexusClient& c) { return fetch_mod_files(c, "ashenlattice", 47).error(); }, "请求失败: ",
       "Nexus files.json HTTP ", "解析失败: "},
      {"/v1/games/ashenlattice/mods/47/files/120/download_link.json",
       [link](const NexusClient& c) { return fetch_download_link(c, link).error(); }, "download_link 请求失败: ",
       "download_link HTTP ", "download_link 解析失败: "},
  };
  for (const Request& r : requests) {
    for (const Fault& f : faults) {
      server.set_reply(r.path, f.reply);
      NexusClient c = client();
      // Only the slow reply is meant to run out of time; the others get room on a loaded machine.
      c.timeout = std::chrono::milliseconds(f.transport ? 300 : 10000);
      std::string error = r.run(c);
      SCOPED_TRACE(std::string(r.path) + " " + f.name + ": " + error);
      // Status faults must match exactly. The others need the right prefix followed by more than
      // five characters of detail from the lower layer.
      if (!f.status.empty()) {
        EXPECT_EQ(error, r.status + f.status);
      } else {
        // The prefix, then the HTTP layer's or the parser's own text.
        std::string prefix = f.transport ? r.transport : r.parse;
        EXPECT_EQ(error.rfind(prefix, 0), 0u);
        EXPECT_GT(error.size(), prefix.size() + 5);
      }
      EXPECT_LT(error.size(), 300u);  // a short excerpt at most
    }
  }
  EXPECT_TRUE(other_host.requests().empty());  // no redirect was followed

  // No server at all.
  FakeNexusServer* gone = new FakeNexusServer();
  std::string closed = gone->base_url();
  delete gone;
  setenv("ASLTMM_NEXUS_API_BASE", closed.c_str(), 1);
  std::string error = fetch_mod_info(client(), "ashenlattice", 47).error();
  EXPECT_EQ(error.rfind("请求失败: ", 0), 0u) << error;
  Reply rejected = call("nexus_validate_key");
  EXPECT_FALSE(rejected.resolved);
  EXPECT_EQ(rejected.value.get<std::string>().rfind("请求失败: ", 0), 0u);
}

// The key reaches the service only in its header: never in an address, a reply, an error or a log line.
TEST_F(NexusClientTest, KeyAppearsNowhereButItsHeader) {
  // stdout and stderr are captured so that log lines are searched for the key too.
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  std::vector<std::string> outputs;
  auto keep = [&](const Reply& r) { outputs.push_back(r.value.dump()); };
  keep(call("nexus_validate_key"));
  keep(call("nexus_list_files", json{{"modId", 47}}));
  keep(call("nexus_list_files", json{{"modId", 999}}));
  keep(call("nexus_list_files", json{{"modId", 47}, {"domain", "bad domain"}}));
  NxmLink link{"ashenlattice", 47, 120, std::string("dl-key"), 1};
  outputs.push_back(fetch_download_link(client(), link).value());
  for (int status : {401, 403, 429, 500}) {
    // The server echoes the key in error bodies. Any excerpt of a body in an error message would
    // then contain it.
    server.set_reply("/v1/users/validate.json", FakeHttpReply::text(status, std::string(kKey)));
    server.set_reply("/v1/games/ashenlattice/mods/47/files.json", FakeHttpReply::text(status, std::string(kKey)));
    keep(call("nexus_validate_key"));
    keep(call("nexus_list_files", json{{"modId", 47}}));
  }
  server.set_reply("/v1/games/ashenlattice/mods/47/files.json", FakeHttpReply::text(200, std::string(kKey)));
  keep(call("nexus_list_files", json{{"modId", 47}}));
  // Replies cut inside the key's echo: the parser stops in the middle of the key.
  const std::string echo = std::string(R"({"user_id":4242,"key":")") + kKey;
  for (const std::string& cut : {echo, echo + "\\", echo + "\u0001"}) {
    server.set_reply("/v1/users/validate.json", FakeHttpReply::text(200, cut));
    server.set_reply("/v1/games/ashenlattice/mods/47/files.json", FakeHttpReply::text(200, cut));
    keep(call("nexus_validate_key"));
    keep(call("nexus_list_files", json{{"modId", 47}}));
  }
  // A key with inner whitespace is rejected locally, and that message must not quote the key.
  use_key(std::string(kKey) + " x");
  keep(call("nexus_validate_key"));
  outputs.push_back(testing::internal::GetCapturedStdout());
  outputs.push_back(testing::internal::GetCapturedStderr());

  for (const std::string& out : outputs) EXPECT_EQ(out.find(kKey), std::string::npos) << out;
  for (const auto& req : server.requests()) {
    EXPECT_EQ(req.target.find(kKey), std::string::npos) << req.target;
    for (const auto& [name, value] : req.headers) {
      // The apikey header is the one place the key is allowed.
      if (name == "apikey") continue;
      EXPECT_EQ(value.find(kKey), std::string::npos) << name;
    }
  }
}

}  // namespace
}  // namespace aslt
