// The pure parts of the Nexus Mods client: the key check, reply fields, rate-limit headers, the latest file.
#include <gtest/gtest.h>

#include "fakes/fake_credential_store.h"
#include "fakes/temp_home.h"
#include "nexus/client.h"
#include "nexus/command_config.h"
#include "nexus/record_json.h"
#include "nexus/reply_readers.h"
#include "platform/platform.h"

namespace aslt {
namespace {

// expected is the trimmed key when ok is set, else the error text.
struct KeyCase {
  std::string key;
  std::string expected;  // the trimmed key, or the error
  bool ok;
};

TEST(ApiKeyCheck, TrimsAndNamesTheFirstOffendingCharacter) {
  // After trimming, an empty key has its own error and an inner space another, while any other
  // character outside visible ASCII is quoted with its character position; an invalid byte such as
  // 0xff is shown as U+FFFD.
  const KeyCase cases[] = {
      {"  abc123\n", "abc123", true},
      {"\u3000abc\u00A0", "abc", true},  // Unicode white space at the ends
      {"   ", "API Key 不能为空", false},
      {"", "API Key 不能为空", false},
      {"ab cd", "API Key 第 3 个字符是空白字符，请检查是否多复制了空格或换行", false},
      {"ab\tcd", "API Key 第 3 个字符 '\t' 不合法（只允许可见 ASCII 字符）", false},
      {"ab\ncd", "API Key 第 3 个字符 '\n' 不合法（只允许可见 ASCII 字符）", false},
      // Positions count characters: the accented letter is the fourth even after a two-byte character.
      {"éabé", "API Key 第 1 个字符 'é' 不合法（只允许可见 ASCII 字符）", false},
      {"abcéd", "API Key 第 4 个字符 'é' 不合法（只允许可见 ASCII 字符）", false},
      {"ab\x7f", "API Key 第 3 个字符 '\x7f' 不合法（只允许可见 ASCII 字符）", false},
      {"a\xff", "API Key 第 2 个字符 '\uFFFD' 不合法（只允许可见 ASCII 字符）", false},
  };
  for (const KeyCase& c : cases) {
    Result<std::string> r = check_api_key(c.key);
    ASSERT_EQ(r.ok(), c.ok) << c.key;
    EXPECT_EQ(c.ok ? r.value() : r.error(), c.expected) << c.key;
  }
}

TEST(ApiKeyCheck, StoredKeyMustBeSet) {
  {
    fakes::TempHome home;
    fakes::FakeCredentialStore store;
    // Only the credential store is set in the platform, and only the platform in the context, so
    // require_api_key takes the key from the store.
    Platform platform{nullptr, nullptr, &store};
    CommandContext ctx{nullptr, &platform, nullptr, nullptr};
    EXPECT_EQ(require_api_key(ctx).error(), "尚未配置 Nexus API Key（请到设置页粘贴）");
    store.key = " stored ";
    EXPECT_EQ(require_api_key(ctx).value(), " stored ");  // unchanged: trimming is the client builder's
  }
  // Passed directly, an absent or empty key gives the same error as an unset store.
  EXPECT_EQ(require_api_key(std::nullopt).error(), "尚未配置 Nexus API Key（请到设置页粘贴）");
  EXPECT_EQ(require_api_key(std::string()).error(), "尚未配置 Nexus API Key（请到设置页粘贴）");
  // Blanks only pass this test and fail in the client builder.
  EXPECT_EQ(require_api_key(std::string("  ")).value(), "  ");
  EXPECT_EQ(build_nexus_client("  ").error(), "API Key 不能为空");
}

TEST(ApiClient, DefaultHeadersInOrder) {
  // The key is trimmed into the apikey header, which comes first, and the timeout is 20 seconds.
  Result<NexusClient> client = build_nexus_client(" key1 ");
  ASSERT_TRUE(client.ok());
  EXPECT_EQ(client->headers, (std::vector<std::string>{"apikey: key1", "Accept: application/json",
                                                       "User-Agent: ASLTModManager/1.0.0 (+https://github.com/aslt/asltmm)"}));
  EXPECT_EQ(client->timeout, std::chrono::milliseconds(20000));
}

TEST(ApiBase, EnvironmentNamesOnlyLoopbackServers) {
  const std::pair<const char*, std::string> cases[] = {
      {"http://127.0.0.1:8080", "http://127.0.0.1:8080"},
      {"http://localhost:1", "http://localhost:1"},
      {"http://127.0.0.1:8080/", kNexusApiBase},
      {"http://127.0.0.1:0", kNexusApiBase},
      {"http://127.0.0.1:65536", kNexusApiBase},
      {"http://127.0.0.1", kNexusApiBase},
      {"https://127.0.0.1:443", kNexusApiBase},
      {"http://127.0.0.1.evil.example:80", kNexusApiBase},
      {"http://user@127.0.0.1:80", kNexusApiBase},
      {"http://example.com:80", kNexusApiBase},
      {"http://[::1]:80", kNexusApiBase},
  };
  for (const auto& [env, expected] : cases) {
    setenv("ASLTMM_NEXUS_API_BASE", env, 1);
    EXPECT_EQ(nexus_api_base(), expected) << env;
  }
  // The variable is removed so later tests see the default base.
  unsetenv("ASLTMM_NEXUS_API_BASE");
  EXPECT_EQ(nexus_api_base(), "https://api.nexusmods.com");
  // The site base follows the same rule, falling back to its own default.
  setenv("ASLTMM_NEXUS_SITE_BASE", "http://localhost:9", 1);
  EXPECT_EQ(nexus_site_base(), "http://localhost:9");
  setenv("ASLTMM_NEXUS_SITE_BASE", "https://evil.example", 1);
  EXPECT_EQ(nexus_site_base(), "https://www.nexusmods.com");
  unsetenv("ASLTMM_NEXUS_SITE_BASE");
}

TEST(GameDomain, DefaultAndArgument) {
  fakes::TempHome home;
  fakes::FakeCredentialStore store;
  Platform platform{nullptr, nullptr, &store};
  CommandContext ctx{nullptr, &platform, nullptr, nullptr};
  // Without a config file the built-in domain is used, and an empty argument counts as none.
  EXPECT_EQ(nexus_domain_or_default(ctx), "ashenlattice");
  EXPECT_EQ(domain_arg_or_default(ctx, std::string()), "ashenlattice");
  EXPECT_EQ(domain_arg_or_default(ctx, std::string("other")), "other");
  // A nexusGameDomain in the config file replaces the default for an absent or empty argument.
  fakes::write_text(home.data_home() / "ASLTModManager" / "config.json", "{\"nexusGameDomain\": \"Custom_1\"}");
  EXPECT_EQ(domain_arg_or_default(ctx, std::nullopt), "Custom_1");
  EXPECT_EQ(domain_arg_or_default(ctx, std::string()), "Custom_1");

  // Letters, digits, hyphens and underscores pass; the error names the first other character, with
  // control characters written in escaped form in both the domain and the character.
  EXPECT_TRUE(check_game_domain("Ashen-Lattice_2").ok());
  EXPECT_EQ(check_game_domain("a/../b").error(), "域名 'a/../b' 包含非法字符 '/'，只允许英文、数字、连字符和下划线");
  EXPECT_EQ(check_game_domain("a?x").error(), "域名 'a?x' 包含非法字符 '?'，只允许英文、数字、连字符和下划线");
  EXPECT_EQ(check_game_domain("a\x1b[2J\nb").error(),
            "域名 'a\\u{1b}[2J\\nb' 包含非法字符 '\\u{1b}'，只允许英文、数字、连字符和下划线");
  // An empty domain is refused too.
  EXPECT_FALSE(check_game_domain("").ok());
}

TEST(RateLimitHeader, DecimalIntegersOnly) {
  // An optional sign followed by ASCII digits is read over the whole int64 range; one past either
  // end, any other character, a lone sign or no header at all gives nothing.
  const std::pair<std::optional<std::string>, std::optional<int64_t>> cases[] = {
      {"100", 100},
      {"+7", 7},
      {"-3", -3},
      {"0", 0},
      {"9223372036854775807", INT64_MAX},
      {"-9223372036854775808", INT64_MIN},
      {"9223372036854775808", std::nullopt},
      {"-9223372036854775809", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"1 000", std::nullopt},
      {"12abc", std::nullopt},
      {"1.5", std::nullopt},
      {"+", std::nullopt},
      {"", std::nullopt},
      {"--1", std::nullopt},
      {"١٢", std::nullopt},  // digits of another script
      {std::nullopt, std::nullopt},
  };
  for (const auto& [value, expected] : cases) {
    EXPECT_EQ(parse_rate_limit_value(value ? &*value : nullptr), expected) << value.value_or("<missing>");
  }
  HttpResponse reply;
  // Headers that are missing or not numbers become null, and the four limits are written in a
  // fixed order.
  reply.headers = {{"x-rl-hourly-limit", "100"}, {"x-rl-hourly-remaining", "abc"}, {"x-rl-daily-limit", "2500"}};
  EXPECT_EQ(rate_limit_json(read_rate_limit(reply)).dump(),
            R"({"hourlyLimit":100,"hourlyRemaining":null,"dailyLimit":2500,"dailyRemaining":null})");
}

TEST(ModInfoReply, FieldsOfAnotherTypeAreAbsent) {
  // summary as a number, endorsement_count as a fraction and updated_timestamp as a string are
  // each absent, and a null picture_url is absent as well.
  json reply = json::parse(R"({"name":"N","summary":5,"author":"A","uploaded_by":"U","version":"1.0",
    "picture_url":null,"mod_downloads":12,"endorsement_count":1.5,"updated_timestamp":"1700000000"})");
  NexusModInfo info = read_mod_info(reply);
  EXPECT_EQ(info.name, "N");
  EXPECT_EQ(info.summary, std::nullopt);
  EXPECT_EQ(info.author, "A");
  EXPECT_EQ(info.uploaded_by, "U");
  EXPECT_EQ(info.picture_url, std::nullopt);
  EXPECT_EQ(info.mod_downloads, 12);
  EXPECT_EQ(info.endorsement_count, std::nullopt);
  EXPECT_EQ(info.updated_timestamp, std::nullopt);

  // mod_downloads must be an integer within int64: 2.0, true and values past INT64_MAX, even ones
  // an unsigned 64-bit value would hold, are absent.
  const std::pair<const char*, std::optional<int64_t>> ints[] = {
      {"-5", -5},
      {"9223372036854775807", INT64_MAX},
      {"9223372036854775808", std::nullopt},
      {"-9223372036854775809", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"18446744073709551616", std::nullopt},
      {"2.0", std::nullopt},
      {"true", std::nullopt},
  };
  for (const auto& [text, expected] : ints) {
    json r = json::parse(std::string(R"({"mod_downloads":)") + text + "}");
    EXPECT_EQ(read_mod_info(r).mod_downloads, expected) << text;
  }
  // Any other JSON value gives a record with every field absent.
  NexusModInfo none = read_mod_info(json::array({1, 2}));
  EXPECT_FALSE(none.name || none.version || none.mod_downloads);
}

TEST(FilesReply, EntriesWithoutANumericIdAreSkipped) {
  // Only objects with a non-negative integer file_id are kept: the string id, -3, the missing id,
  // 2.5 and the bare 7 are skipped, while 18446744073709551615 is kept and its size_kb string
  // becomes null.
  json reply = json::parse(R"({"files":[
    {"file_id":1,"name":"a","version":"1","file_name":"a.zip","category_name":"MAIN","uploaded_timestamp":10,"size_kb":3},
    {"file_id":"2"}, {"file_id":-3}, {"name":"no id"}, {"file_id":2.5}, 7,
    {"file_id":18446744073709551615,"size_kb":"big"}]})");
  std::vector<NexusFileInfo> files = read_mod_files(reply);
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(file_entry_json(files[0]).dump(),
            R"({"fileId":1,"name":"a","version":"1","fileName":"a.zip","categoryName":"MAIN","uploadedTimestamp":10,"sizeKb":3})");
  EXPECT_EQ(file_entry_json(files[1]).dump(),
            R"({"fileId":18446744073709551615,"name":null,"version":null,"fileName":null,"categoryName":null,"uploadedTimestamp":null,"sizeKb":null})");
  // A files member that is not an array, no files member, or a reply that is not an object gives
  // no files.
  EXPECT_TRUE(read_mod_files(json::parse(R"({"files":{}})")).empty());
  EXPECT_TRUE(read_mod_files(json::parse(R"({"other":[]})")).empty());
  EXPECT_TRUE(read_mod_files(json::array()).empty());
}

TEST(LatestMainFile, NewestUploadFirstReplyOrderOnTies) {
  auto file = [](uint64_t id, std::optional<int64_t> ts) {
    NexusFileInfo f;
    f.file_id = id;
    f.uploaded_timestamp = ts;
    return f;
  };
  struct Case {
    std::vector<NexusFileInfo> files;
    std::optional<uint64_t> latest;
  };
  // The greatest uploaded_timestamp wins, compared signed, with a missing time read as 0; in the
  // row of ids 1 and 2 with no time and 0, both count as 0, so id 1, listed first, wins.
  const Case cases[] = {
      {{}, std::nullopt},
      {{file(1, 100), file(2, 300), file(3, 200)}, 2},
      {{file(1, 300), file(2, 300)}, 1},                 // equal times: the first listed wins
      {{file(1, std::nullopt), file(2, 1)}, 2},           // no time counts as 0
      {{file(1, std::nullopt), file(2, 0)}, 1},
      {{file(1, -5), file(2, std::nullopt)}, 2},          // signed comparison
  };
  for (const Case& c : cases) {
    std::optional<NexusFileInfo> latest = latest_main_file(c.files);
    EXPECT_EQ(latest ? std::optional<uint64_t>(latest->file_id) : std::nullopt, c.latest);
  }
}

TEST(DownloadLinkReply, FirstElementsStringUri) {
  // The reply must be an array whose first element is an object with a string under the key URI in
  // capitals; that first element is the one read.
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {R"([{"name":"CDN","URI":"https://cdn/x.zip"},{"URI":"other"}])", "https://cdn/x.zip"},
      {R"([])", std::nullopt},
      {R"({"URI":"https://cdn/x.zip"})", std::nullopt},
      {R"([{"uri":"https://cdn/x.zip"}])", std::nullopt},
      {R"([{"URI":5}])", std::nullopt},
      {R"(["https://cdn/x.zip"])", std::nullopt},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(read_download_link(json::parse(text)), expected) << text;
}

TEST(Md5SearchReply, FirstResultsModId) {
  // The id is read from mod.mod_id of the first element and must be non-negative; a mod that is
  // not an object, a reply that is not an array, or an empty array gives none.
  EXPECT_EQ(read_md5_search(json::parse(R"([{"mod":{"mod_id":47,"name":"x"},"file_details":{}}])")), 47u);
  EXPECT_EQ(read_md5_search(json::parse(R"([{"mod":{"mod_id":-1}}])")), std::nullopt);
  EXPECT_EQ(read_md5_search(json::parse(R"([{"mod":47}])")), std::nullopt);
  EXPECT_EQ(read_md5_search(json::parse(R"({"mod":{"mod_id":47}})")), std::nullopt);
  EXPECT_EQ(read_md5_search(json::parse(R"([])")), std::nullopt);
}

}  // namespace
}  // namespace aslt
