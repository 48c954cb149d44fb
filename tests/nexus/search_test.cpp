// The name search: its terms, the request, the filtering of nodes and the flow over several terms.
#include <gtest/gtest.h>

#include "fakes/call_command.h"
#include "fakes/fake_credential_store.h"
#include "fakes/fake_nexus_server.h"
#include "fakes/temp_home.h"
#include "nexus/commands.h"
#include "nexus/search.h"
#include "platform/platform.h"

namespace aslt {
namespace {

using fakes::FakeNexusServer;
using fakes::FakeSearchAnswer;

// The key the fake server accepts. A distinctive value lets the log tests search for it in lines.
constexpr const char* kKey = "KEY-search-5b1e";

// Pins the GraphQL text exactly: thirteen lines joined by "\n", with no trailing newline, 233
// characters in all.
TEST(SearchQuery, ThirteenLinesOf233Characters) {
  const char* lines[] = {
      "query Search($filter: ModsFilter, $count: Int) {",
      "  mods(filter: $filter, count: $count) {",
      "    nodes {",
      "      modId",
      "      name",
      "      summary",
      "      pictureUrl",
      "      downloads",
      "      uploader { name }",
      "      game { domainName }",
      "    }",
      "  }",
      "}",
  };
  std::string joined;
  // A newline goes only between lines, never before the first.
  for (const char* l : lines) joined += std::string(joined.empty() ? "" : "\n") + l;
  EXPECT_EQ(std::string(kSearchQuery), joined);
  EXPECT_EQ(joined.size(), 233u);
}

// Terms come in order: the query as given, then its first word if that differs, then its
// normalised form unless already listed. Normalising drops punctuation and non-ASCII letters and
// joins words with one space. Worked cases: "Été mod" becomes "t mod". In "x-ray v2.1" the hyphen
// and dot go, giving "xray v21". "!!!" normalises to nothing, so only the query remains.
TEST(SearchTerms, FromOneQuery) {
  const std::pair<std::string, std::vector<std::string>> cases[] = {
      {"Foo  Bar Baz!", {"Foo  Bar Baz!", "Foo", "Foo Bar Baz"}},
      {"Word", {"Word"}},
      {"Word!", {"Word!", "Word"}},
      {"!!!", {"!!!"}},
      {"a a", {"a a", "a"}},  // the normalised form is already listed
      {"Été mod", {"Été mod", "Été", "t mod"}},
      {"Foo\u3000Bar", {"Foo\u3000Bar", "Foo", "Foo Bar"}},  // words end at any Unicode white space
      {"x-ray v2.1", {"x-ray v2.1", "x-ray", "xray v21"}},
  };
  for (const auto& [query, terms] : cases) EXPECT_EQ(search_terms(query), terms) << query;
  EXPECT_EQ(normalize_search_term(" Foo-Bar  ?? baz! "), (std::vector<std::string>{"FooBar", "baz"}));
}

// Kept nodes are objects with a string name and a modId that is a non-negative integer or a string
// of decimal digits fitting in 64 bits. A present domainName other than the domain, null included,
// drops a node. A node with no game or a null game is kept. An id already in seen is skipped; a
// new one is added, so the second node with id 1 is dropped.
TEST(SearchNodes, FilteredToTheDomainAndReadableIds) {
  json nodes = json::parse(R"([
    {"modId": 1, "name": "One", "uploader": {"name": "U"}, "pictureUrl": "p1", "downloads": 10,
     "game": {"domainName": "ashenlattice"}},
    {"modId": 2, "name": "Foreign", "game": {"domainName": "othergame"}},
    {"modId": 3, "name": "No game"},
    {"modId": "12", "name": "Digits"},
    {"modId": "12a", "name": "Letter"},
    {"modId": "+5", "name": "Sign"},
    {"modId": "", "name": "Empty"},
    {"modId": "18446744073709551616", "name": "Past 64 bits"},
    {"modId": "18446744073709551615", "name": "Largest"},
    {"modId": -1, "name": "Negative"},
    {"modId": 4.5, "name": "Fraction"},
    {"modId": 5},
    {"modId": 6, "name": 6},
    {"modId": 1, "name": "Again"},
    {"modId": 7, "name": "Null domain", "game": {"domainName": null}},
    {"modId": 8, "name": "Null game", "game": null, "downloads": "many", "uploader": {"name": 3}},
    "not a node"
  ])");
  std::vector<SearchHit> hits;
  std::set<uint64_t> seen{3};  // found by an earlier term
  take_search_nodes(nodes, "ashenlattice", hits, seen);
  std::vector<uint64_t> ids;
  for (const SearchHit& h : hits) ids.push_back(h.mod_id);
  // The result 1, 12, UINT64_MAX, 8 keeps the order of the nodes. 3 is absent only because it was
  // already seen.
  EXPECT_EQ(ids, (std::vector<uint64_t>{1, 12, UINT64_MAX, 8}));
  // Missing or ill-typed uploader, picture or downloads become null in the output. The url is
  // built from the domain and the mod id.
  EXPECT_EQ(write_search_hits({hits[0], hits[3]}).dump(),
            R"([{"modId":1,"name":"One","author":"U","imageUrl":"p1","url":"https://www.nexusmods.com/ashenlattice/mods/1","downloads":10},)"
            R"({"modId":8,"name":"Null game","author":null,"imageUrl":null,"url":"https://www.nexusmods.com/ashenlattice/mods/8","downloads":null}])");
}

// Each test gets a fake server that accepts kKey and an API base that points at it. log collects
// every line search_mods writes.
class SearchFlowTest : public ::testing::Test {
 protected:
  void SetUp() override { server.set_accepted_key(kKey); }

  std::vector<SearchHit> search(const std::string& query) {
    // A failed search is recorded as a test failure and then reads as an empty list.
    Result<std::vector<SearchHit>> hits = search_result(query, kKey);
    EXPECT_TRUE(hits.ok()) << hits.error();
    return hits.ok() ? *hits : std::vector<SearchHit>{};
  }
  Result<std::vector<SearchHit>> search_result(const std::string& query, const std::string& key) {
    Result<NexusClient> client = build_nexus_client(key);
    EXPECT_TRUE(client.ok());
    return search_mods(*client, "ashenlattice", query, [this](const std::string& line) { log.push_back(line); });
  }
  // Nodes with ids first to first + count - 1, named M0, M1 and so on.
  static json nodes(uint64_t first, size_t count) {
    json out = json::array();
    for (size_t i = 0; i < count; ++i) out.push_back(FakeNexusServer::search_node(first + i, "M" + std::to_string(i)));
    return out;
  }
  // The name-filter value of each request, in the order the server received them.
  std::vector<std::string> terms_sent() {
    std::vector<std::string> out;
    for (const auto& r : server.requests())
      out.push_back(json::parse(r.body)["variables"]["filter"]["name"][0]["value"].get<std::string>());
    return out;
  }

  FakeNexusServer server;
  // Declared after server, so server is already constructed when its base_url() is read here.
  fakes::ScopedEnv api{"ASLTMM_NEXUS_API_BASE", server.base_url()};
  std::vector<std::string> log;
};

// Surrounding spaces are trimmed before sending. "Lattice" is one word with no punctuation, so its
// single term makes a single request.
TEST_F(SearchFlowTest, TheRequestAsTheServerGotIt) {
  server.set_search_answer("Lattice", FakeSearchAnswer{FakeSearchAnswer::Kind::Nodes, nodes(47, 1)});
  EXPECT_EQ(search("  Lattice  ").size(), 1u);
  std::vector<fakes::FakeHttpRequest> sent = server.requests();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].method, "POST");
  EXPECT_EQ(sent[0].target, "/v2/graphql");
  EXPECT_EQ(sent[0].header("apikey"), kKey);
  EXPECT_EQ(sent[0].header("accept"), "application/json");
  EXPECT_EQ(sent[0].header("content-type"), "application/json");
  json body = json::parse(sent[0].body);
  EXPECT_EQ(body["query"], kSearchQuery);
  body.erase("query");
  EXPECT_EQ(body.dump(),
            R"({"variables":{"count":25,"filter":{"gameDomainName":[{"op":"EQUALS","value":"ashenlattice"}],)"
            R"("name":[{"op":"WILDCARD","value":"Lattice"}]}}})");
}

// The log gets one "search term" line per term, then that term's outcome. A reply with errors is
// logged, but its nodes are still taken. HTTP and parse failures quote at most the first 400
// characters of the body. A final line gives the total.
TEST_F(SearchFlowTest, FailedTermsAreLoggedAndSkipped) {
  // Three terms: a server error, a reply with errors and nodes, a malformed body; the second's mod again later.
  server.set_search_answer("Lattice Tweaks!", FakeSearchAnswer{FakeSearchAnswer::Kind::ServerError, {}});
  server.set_search_answer("Lattice", FakeSearchAnswer{FakeSearchAnswer::Kind::ErrorsAndNodes, nodes(1, 2)});
  server.set_search_answer("Lattice Tweaks", FakeSearchAnswer{FakeSearchAnswer::Kind::Malformed, {}});
  std::vector<SearchHit> hits = search("Lattice Tweaks!");
  ASSERT_EQ(hits.size(), 2u);
  EXPECT_EQ(hits[0].mod_id, 1u);
  EXPECT_EQ(hits[1].mod_id, 2u);
  EXPECT_EQ(terms_sent(), (std::vector<std::string>{"Lattice Tweaks!", "Lattice", "Lattice Tweaks"}));
  ASSERT_EQ(log.size(), 8u);
  EXPECT_EQ(log[0], "[nexus] graphql search term='Lattice Tweaks!'");
  EXPECT_EQ(log[1], "[nexus] graphql HTTP 500 body[:400]=upstream failure");
  EXPECT_EQ(log[2], "[nexus] graphql search term='Lattice'");
  EXPECT_EQ(log[3], R"([nexus] graphql errors: [{"message":"Field 'summary' is deprecated"}])");
  EXPECT_EQ(log[4], "[nexus] graphql term='Lattice' returned 2 nodes");
  EXPECT_EQ(log[6].rfind("[nexus] graphql parse err: ", 0), 0u) << log[6];
  EXPECT_NE(log[6].find(R"( body[:400]={"data": {"mods": )"), std::string::npos) << log[6];
  EXPECT_EQ(log[7], "[nexus] search 'Lattice Tweaks!' total 2 hits");

  // The same mod from two terms is listed once, at its first place.
  server.set_search_answer("Lattice", FakeSearchAnswer{FakeSearchAnswer::Kind::Nodes, nodes(5, 2)});
  server.set_search_answer("Lattice Tweaks", FakeSearchAnswer{FakeSearchAnswer::Kind::Nodes, nodes(4, 3)});
  std::vector<uint64_t> ids;
  for (const SearchHit& h : search("Lattice Tweaks!")) ids.push_back(h.mod_id);
  EXPECT_EQ(ids, (std::vector<uint64_t>{5, 6, 4}));
}

// 25 or 12 hits from the first term stop the search after one request, while 11 sends all three
// terms. The later terms add nothing here, so the hits stay at 11.
TEST_F(SearchFlowTest, EnoughHitsStopFurtherTerms) {
  const struct {
    size_t first_term_nodes;
    size_t requests;
    size_t hits;
  } cases[] = {{25, 1, 25}, {12, 1, 12}, {11, 3, 11}};
  for (const auto& c : cases) {
    // A fresh server and environment per case keep each case's request count apart. to_fresh
    // overrides the fixture's API base only within this scope.
    FakeNexusServer fresh;  // its own request list
    fakes::ScopedEnv to_fresh("ASLTMM_NEXUS_API_BASE", fresh.base_url());
    fresh.set_accepted_key(kKey);
    fresh.set_search_answer("Ashen Lattice!", FakeSearchAnswer{FakeSearchAnswer::Kind::Nodes, nodes(100, c.first_term_nodes)});
    Result<NexusClient> client = build_nexus_client(kKey);
    Result<std::vector<SearchHit>> hits = search_mods(*client, "ashenlattice", "Ashen Lattice!", [](const std::string&) {});
    ASSERT_TRUE(hits.ok());
    EXPECT_EQ(hits->size(), c.hits) << c.first_term_nodes;
    EXPECT_EQ(fresh.requests().size(), c.requests) << c.first_term_nodes;
  }
}

// A 401 ends the search at the first term, as an error, without trying the other two terms.
TEST_F(SearchFlowTest, ARefusedKeyEndsTheSearch) {
  Result<std::vector<SearchHit>> refused = search_result("Lattice Tweaks!", "KEY-not-accepted");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "Nexus 拒绝了 API Key（HTTP 401），请到设置页检查");
  EXPECT_EQ(server.requests().size(), 1u);
}

// A reply may echo the key: the lines that quote a reply never show it, nor a part of it cut at the quote's end.
TEST_F(SearchFlowTest, LogLinesShowTheKeyMasked) {
  const std::string key = R"(KEY-echo"quote\slash-77)";
  // The key's quote and backslash make its JSON-escaped form differ from the raw form, so masking
  // must catch both.
  const std::string escaped = R"(KEY-echo\"quote\\slash-77)";
  server.set_accepted_key(key);
  server.set_handler([&](const fakes::FakeHttpRequest& r) -> std::optional<fakes::FakeHttpReply> {
    const std::string term = json::parse(r.body)["variables"]["filter"]["name"][0]["value"];
    // 390 dots put the key at offset 390. The 400-character cut keeps only its first ten
    // characters, which must still be masked; the check on key.substr(0, 8) covers this.
    if (term == "Lattice Tweaks!") return fakes::FakeHttpReply::text(500, std::string(390, '.') + key + " failed");
    if (term == "Lattice")
      return fakes::FakeHttpReply::json_body(
          200, json{{"errors", json::array({json{{"message", "bad key " + key}}})}, {"data", nullptr}});
    // A cut-off JSON object gives the parse error line, whose quoted body again holds the key.
    return fakes::FakeHttpReply::text(200, "{\"echo\": \"" + key + "\", ");
  });
  Result<std::vector<SearchHit>> hits = search_result("Lattice Tweaks!", key);
  ASSERT_TRUE(hits.ok()) << hits.error();
  // All three terms fail, yet the search succeeds with no hits.
  EXPECT_TRUE(hits->empty());
  ASSERT_EQ(log.size(), 8u);
  for (const std::string& line : log) {
    for (const std::string& secret : {key, escaped, key.substr(0, 8)})
      EXPECT_EQ(line.find(secret), std::string::npos) << line;
  }
  EXPECT_NE(log[1].find("***"), std::string::npos) << log[1];
  EXPECT_NE(log[3].find("bad key ***"), std::string::npos) << log[3];
  EXPECT_NE(log[6].find("***"), std::string::npos) << log[6];
}

TEST(SearchCommand, KeyAndBlankQuery) {
  fakes::TempHome home;
  FakeNexusServer server;
  fakes::ScopedEnv api("ASLTMM_NEXUS_API_BASE", server.base_url());
  fakes::FakeCredentialStore store;
  // Only the credential store is given; the search command needs nothing else from the platform.
  Platform platform{nullptr, nullptr, &store};
  CommandContext ctx{nullptr, &platform, nullptr, nullptr};
  NexusSeams seams = real_nexus_seams();
  seams.log = [](const std::string&) {};
  std::vector<Command> table = nexus_commands({}, seams);

  // A blank query sends nothing and needs no key; any other query does.
  Reply blank = fakes::call_command(table, "nexus_search", json{{"query", " \t\u3000"}}, ctx);
  EXPECT_TRUE(blank.resolved);
  EXPECT_EQ(blank.value, ojson::array());
  Reply no_key = fakes::call_command(table, "nexus_search", json{{"query", "Lattice"}}, ctx);
  EXPECT_FALSE(no_key.resolved);
  EXPECT_EQ(no_key.value, "尚未配置 Nexus API Key（请到设置页粘贴）");
  EXPECT_TRUE(server.requests().empty());

  // Once the store holds a key, the same command reaches the fake server.
  store.key = "fake-nexus-key";
  server.add_mod("ashenlattice", 47, FakeNexusServer::sample_mod(47, "Lattice Tweaks", "1.2"));
  Reply found = fakes::call_command(table, "nexus_search", json{{"query", "lattice"}}, ctx);
  ASSERT_TRUE(found.resolved) << found.value.dump();
  ASSERT_EQ(found.value.size(), 1u);
  EXPECT_EQ(found.value[0]["modId"], 47);
  EXPECT_EQ(found.value[0]["name"], "Lattice Tweaks");

  // Every request failing still replies a list.
  server.set_search_answer("Nothing here", FakeSearchAnswer{FakeSearchAnswer::Kind::ServerError, {}});
  server.set_search_answer("Nothing", FakeSearchAnswer{FakeSearchAnswer::Kind::Malformed, {}});
  // "Nothing here" gives two terms: the query, then "Nothing". Its normalised form is the query
  // again. Both are set to fail, and the command still resolves with an empty list rather than
  // rejecting.
  Reply failed = fakes::call_command(table, "nexus_search", json{{"query", "Nothing here"}}, ctx);
  EXPECT_TRUE(failed.resolved);
  EXPECT_EQ(failed.value, ojson::array());
}

}  // namespace
}  // namespace aslt
