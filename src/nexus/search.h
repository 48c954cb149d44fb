#pragma once
// The name search of the Nexus Mods GraphQL API: up to three terms made from one query, sent one after another
// until enough hits are in, each reply's nodes filtered to the searched game and to mods not seen before.
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "nexus/client.h"
#include "util/json.h"
#include "util/result.h"

namespace aslt {

// The GraphQL query of every search: 13 lines, 233 characters.
extern const char* const kSearchQuery;

inline constexpr size_t kSearchCount = 25;       // nodes asked for per term
inline constexpr size_t kEnoughSearchHits = 12;  // no further term is sent once this many hits are in
inline constexpr size_t kLoggedBodyBytes = 400;

struct SearchHit {
  uint64_t mod_id = 0;
  std::string name;
  std::optional<std::string> author;
  std::optional<std::string> image_url;
  std::string url;  // the mod's page on the site
  std::optional<int64_t> downloads;

  bool operator==(const SearchHit&) const = default;
};

// The words of the query, each cut down to its ASCII letters and digits; words left empty are dropped.
std::vector<std::string> normalize_search_term(std::string_view query);

// The terms sent for a trimmed query, in order: the query; its first word when it has more; the normalised words
// joined by single blanks when that is not empty and not already listed.
std::vector<std::string> search_terms(const std::string& trimmed_query);

// The request body for one term: the query and the variables (the term as it is, the domain, the count).
std::string search_request_body(const std::string& term, const std::string& domain);

// A node's mod id: a non-negative integer, or a text of decimal digits that fits 64 bits.
std::optional<uint64_t> search_node_mod_id(const json& node);

// A reply's data.mods.nodes; null when a step is missing.
const json* search_reply_nodes(const json& reply);

// Appends the hits of one reply's nodes: a node whose game names another domain, that lacks an id or a name, or
// whose mod is already in `seen` is passed over.
void take_search_nodes(const json& nodes, const std::string& domain, std::vector<SearchHit>& hits,
                       std::set<uint64_t>& seen);

// Where the search writes its "[nexus]" lines.
using SearchLog = std::function<void(const std::string& line)>;
// One line on standard error, its control characters escaped (printable_text): no text that came from outside, a
// link or a reply, can start a line of its own or reach the terminal as a command.
void log_to_stderr(const std::string& line);

// Runs the terms of the query against the API and returns the hits in the order found. A term whose request
// fails, is refused or does not parse is logged and skipped; a blank query sends nothing. A refused key (401) ends
// the search with kKeyRefusedText: every further term would be refused too, and no hits is not what it means.
// The log lines show the key masked.
Result<std::vector<SearchHit>> search_mods(const NexusClient& client, const std::string& domain,
                                           std::string_view query, const SearchLog& log);

// The hits as the page reads them.
ojson write_search_hits(const std::vector<SearchHit>& hits);

}  // namespace aslt
