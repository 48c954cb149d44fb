/*
 * Searches a game's mods by name through the v2 GraphQL API and turns the hits into JSON for the
 * page. search_mods trims the query and expands it with search_terms into up to three terms. It
 * posts one request per term, built by search_request_body, and passes each reply's nodes to
 * take_search_nodes. That function appends new hits and records their ids in a set shared across
 * all terms. A failure on one term is logged and skipped; only a refused key ends the search.
 * Every log line is masked by the client first.
 */
#include "nexus/search.h"

#include <algorithm>
#include <cstdio>

#include "nexus/binding.h"
#include "util/json_fields.h"
#include "util/utf8.h"

namespace aslt {

// Asks for exactly the node fields that take_search_nodes reads.
const char* const kSearchQuery =
    "query Search($filter: ModsFilter, $count: Int) {\n"
    "  mods(filter: $filter, count: $count) {\n"
    "    nodes {\n"
    "      modId\n"
    "      name\n"
    "      summary\n"
    "      pictureUrl\n"
    "      downloads\n"
    "      uploader { name }\n"
    "      game { domainName }\n"
    "    }\n"
    "  }\n"
    "}";

namespace {

// ASCII only: accented and non-Latin letters are dropped, not converted.
bool is_ascii_alnum(char32_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

std::string join_words(const std::vector<std::string>& words) {
  std::string out;
  for (const std::string& w : words) {
    if (!out.empty()) out += ' ';
    out += w;
  }
  return out;
}

// Overflow is refused before it happens. With n = 1844674407370955161, digit 5 still passes and
// reaches UINT64_MAX, but digit 6 is refused.
std::optional<uint64_t> decimal_u64(const std::string& text) {
  if (text.empty()) return std::nullopt;
  uint64_t n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    uint64_t digit = static_cast<uint64_t>(c - '0');
    if (n > (UINT64_MAX - digit) / 10) return std::nullopt;
    n = n * 10 + digit;
  }
  return n;
}

// The value at a path of object keys, or null when a step is missing.
const json* member_at(const json& v, std::initializer_list<const char*> keys) {
  const json* at = &v;
  for (const char* k : keys) {
    // A non-object along the way, such as an array or a string, makes the whole path count as
    // missing.
    if (!at->is_object()) return nullptr;
    auto it = at->find(k);
    if (it == at->end()) return nullptr;
    at = &*it;
  }
  return at;
}

std::string logged_body(std::string_view body) { return std::string(utf8_prefix(body, kLoggedBodyBytes)); }

bool is_success(long status) { return status >= 200 && status <= 299; }

}  // namespace

std::vector<std::string> normalize_search_term(std::string_view query) {
  std::vector<std::string> out;
  // Example: the word "Café" keeps "Caf", and a word made only of non-ASCII letters is dropped
  // entirely.
  for (const std::string& word : split_unicode_words(query)) {
    std::string kept;
    for (char32_t c : utf8_chars(word))
      if (is_ascii_alnum(c)) kept.push_back(static_cast<char>(c));
    if (!kept.empty()) out.push_back(std::move(kept));
  }
  return out;
}

std::vector<std::string> search_terms(const std::string& trimmed_query) {
  // The order is: the whole query, then its first word when it has several, then its ASCII form if
  // that is not already listed. For example, "SkyUI Redux" gives only the first two, because its
  // ASCII form equals the query.
  std::vector<std::string> terms{trimmed_query};
  std::vector<std::string> words = split_unicode_words(trimmed_query);
  if (words.size() > 1) terms.push_back(words.front());
  std::string normalised = join_words(normalize_search_term(trimmed_query));
  if (!normalised.empty() && std::find(terms.begin(), terms.end(), normalised) == terms.end())
    terms.push_back(std::move(normalised));
  return terms;
}

std::string search_request_body(const std::string& term, const std::string& domain) {
  ojson filter = ojson::object();
  // The name filter matches the term as a wildcard; the game filter must equal the domain exactly.
  filter["name"] = ojson::array({ojson{{"value", term}, {"op", "WILDCARD"}}});
  filter["gameDomainName"] = ojson::array({ojson{{"value", domain}, {"op", "EQUALS"}}});
  ojson variables = ojson::object();
  variables["filter"] = std::move(filter);
  variables["count"] = kSearchCount;
  ojson body = ojson::object();
  body["query"] = kSearchQuery;
  body["variables"] = std::move(variables);
  return dump_compact(body);
}

std::optional<uint64_t> search_node_mod_id(const json& node) {
  const json* id = member_at(node, {"modId"});
  if (id == nullptr) return std::nullopt;
  if (std::optional<uint64_t> n = json_u64(*id)) return n;
  // The id is taken as a JSON number or, failing that, as a decimal string such as "1234".
  if (id->is_string()) return decimal_u64(id->get<std::string>());
  return std::nullopt;
}

const json* search_reply_nodes(const json& reply) { return member_at(reply, {"data", "mods", "nodes"}); }

void take_search_nodes(const json& nodes, const std::string& domain, std::vector<SearchHit>& hits,
                       std::set<uint64_t>& seen) {
  if (!nodes.is_array()) return;
  for (const json& node : nodes) {
    const json* game_domain = member_at(node, {"game", "domainName"});
    // A node that names another game is skipped; a node with no game domain at all is kept.
    if (game_domain != nullptr && !(game_domain->is_string() && game_domain->get<std::string>() == domain)) continue;
    std::optional<uint64_t> mod_id = search_node_mod_id(node);
    std::optional<std::string> name = json_member(node, "name", json_text<json>);
    // seen spans all terms, so a mod found again by a later term keeps its first position and is
    // not added twice.
    if (!mod_id || !name || seen.count(*mod_id)) continue;
    seen.insert(*mod_id);
    SearchHit hit;
    hit.mod_id = *mod_id;
    hit.name = std::move(*name);
    if (const json* author = member_at(node, {"uploader", "name"})) hit.author = json_text(*author);
    hit.image_url = json_member(node, "pictureUrl", json_text<json>);
    hit.url = nexus_page_url(domain, *mod_id);
    hit.downloads = json_member(node, "downloads", json_i64<json>);
    hits.push_back(std::move(hit));
  }
}

// Each line is passed through printable_text before it is printed on a line of its own.
void log_to_stderr(const std::string& line) { std::fprintf(stderr, "%s\n", printable_text(line).c_str()); }

Result<std::vector<SearchHit>> search_mods(const NexusClient& client, const std::string& domain,
                                           std::string_view query, const SearchLog& log) {
  std::vector<SearchHit> hits;
  std::string trimmed = trim_unicode(query);
  // A query of only blanks sends no request and returns no hits.
  if (trimmed.empty()) return hits;
  // A reply may echo the key: what is quoted of it is masked before it is cut, so no part of the key is left.
  auto say = [&](const std::string& line) { log(client.masked(line)); };
  auto quoted = [&](std::string_view text) { return logged_body(client.masked(text)); };
  std::set<uint64_t> seen;
  for (const std::string& term : search_terms(trimmed)) {
    // The limit is checked only before each term, so the term that crosses it keeps all of its
    // hits.
    if (hits.size() >= kEnoughSearchHits) break;
    say("[nexus] graphql search term='" + term + "'");
    Result<HttpResponse> reply = client.post_json("/v2/graphql", search_request_body(term, domain));
    if (!reply.ok()) {
      say("[nexus] graphql request error: " + reply.error());
      continue;
    }
    if (!is_success(reply->status)) {
      say("[nexus] graphql HTTP " + std::to_string(reply->status) + " body[:400]=" + quoted(reply->body));
      // A refused key ends the whole search with an error, dropping the hits that earlier terms
      // already found.
      if (reply->status == kKeyRefusedStatus) return make_error(kKeyRefusedText);
      continue;
    }
    Result<JsonDocument> doc = parse_json_document(reply->body);
    if (!doc.ok()) {
      say("[nexus] graphql parse err: " + doc.error() + " body[:400]=" + quoted(reply->body));
      continue;
    }
    if (const json* errors = member_at(doc->value, {"errors"}))
      say("[nexus] graphql errors: " + quoted(dump_compact(*errors)));
    const json* nodes = search_reply_nodes(doc->value);
    // A missing or non-array nodes value counts as zero, and take_search_nodes is not called.
    size_t count = nodes != nullptr && nodes->is_array() ? nodes->size() : 0;
    say("[nexus] graphql term='" + term + "' returned " + std::to_string(count) + " nodes");
    if (count > 0) take_search_nodes(*nodes, domain, hits, seen);
  }
  say("[nexus] search '" + trimmed + "' total " + std::to_string(hits.size()) + " hits");
  return hits;
}

// Each hit becomes one object with the page's camelCase keys. modId, name and url always hold
// values; the others go through or_null.
ojson write_search_hits(const std::vector<SearchHit>& hits) {
  return json_list(hits, [](const SearchHit& h) {
    ojson hit = ojson::object();
    hit["modId"] = h.mod_id;
    hit["name"] = h.name;
    hit["author"] = or_null(h.author);
    hit["imageUrl"] = or_null(h.image_url);
    hit["url"] = h.url;
    hit["downloads"] = or_null(h.downloads);
    return hit;
  });
}

}  // namespace aslt
