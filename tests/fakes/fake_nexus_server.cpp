/*
 * Serves a fake mod-site REST API, GraphQL search and translation service over loopback HTTP. Each
 * connection's single request is read, logged, routed and answered once with Connection: close.
 * Routing tries the test's handler, then a fixed per-path reply, then the built-in routes. The
 * built-in routes read the maps that the setters fill, all under one mutex. The static helpers
 * build records in the shapes those maps and routes expect.
 */
#include "fakes/fake_nexus_server.h"

#include <sys/socket.h>
#include <unistd.h>

#include "util/text.h"

namespace aslt::fakes {
namespace {

FakeHttpReply not_found(const std::string& message) {
  return FakeHttpReply::json_body(404, json{{"code", 404}, {"message", message}});
}

// Status 400 with a one-element "errors" list. Every malformed search request in search_reply ends
// here.
FakeHttpReply graphql_refusal(const std::string& message) {
  return FakeHttpReply::json_body(400, json{{"errors", json::array({json{{"message", message}}})}});
}

// The one condition of a filter list, {"value": <text>, "op": op}; nothing when the list is shaped otherwise.
std::optional<std::string> filter_value(const json& filter, const char* key, const char* op) {
  if (!filter.is_object() || !filter.contains(key)) return std::nullopt;
  const json& list = filter[key];
  if (!list.is_array() || list.size() != 1 || !list[0].is_object()) return std::nullopt;
  const json& c = list[0];
  // For key "name" and op "WILDCARD", {"name":[{"value":"elf","op":"WILDCARD"}]} gives "elf". A
  // second condition, an extra key, a non-string value or another op each give nullopt, and
  // search_reply then refuses the request.
  if (c.size() != 2 || !c.contains("value") || !c["value"].is_string() || c.value("op", json()) != op)
    return std::nullopt;
  return c["value"].get<std::string>();
}

// The fields a search must ask for, as the real schema names them.
constexpr const char* kSearchQueryParts[] = {
    "query Search($filter: ModsFilter, $count: Int) {", "mods(filter: $filter, count: $count) {", "nodes {",
    "modId", "name", "summary", "pictureUrl", "downloads", "uploader { name }", "game { domainName }"};

}  // namespace

// Only Content-Type is set here; serve appends Content-Length and Connection after these headers
// itself.
FakeHttpReply FakeHttpReply::json_body(int status, const json& body) {
  FakeHttpReply r;
  r.status = status;
  r.headers = {{"Content-Type", "application/json; charset=utf-8"}};
  r.body = body.dump();
  return r;
}

FakeHttpReply FakeHttpReply::text(int status, std::string body) {
  FakeHttpReply r;
  r.status = status;
  r.headers = {{"Content-Type", "text/plain; charset=utf-8"}};
  r.body = std::move(body);
  return r;
}

FakeNexusServer::FakeNexusServer() {
  // The defaults are set before the listener exists, so the very first request already sees them;
  // set_rate_limit_headers replaces the whole list.
  rate_limit_headers_ = {{"x-rl-hourly-limit", "100"},
                         {"x-rl-hourly-remaining", "99"},
                         {"x-rl-hourly-reset", "2026-12-16T05:00:00+00:00"},
                         {"x-rl-daily-limit", "2500"},
                         {"x-rl-daily-remaining", "2499"},
                         {"x-rl-daily-reset", "2026-12-17T00:00:00+00:00"}};
  // Each accepted connection is handed to serve. The listener is made last, so no request is
  // routed before the key, headers and maps are ready.
  listener_ = std::make_unique<LoopbackListener>([this](int fd) { serve(fd); });
}

// Stops the listener before any member is destroyed; stopping() also cuts short a reply delay
// still being waited in serve.
FakeNexusServer::~FakeNexusServer() { listener_->stop(); }

std::string FakeNexusServer::base_url() const { return "http://127.0.0.1:" + std::to_string(port()); }

// Every setter takes lock_ because serve and the routes read the same members while connections
// are being handled.
void FakeNexusServer::set_accepted_key(std::string key) {
  std::lock_guard<std::mutex> g(lock_);
  accepted_key_ = std::move(key);
}

void FakeNexusServer::set_user(json user) {
  std::lock_guard<std::mutex> g(lock_);
  user_ = std::move(user);
}

void FakeNexusServer::set_rate_limit_headers(std::vector<std::pair<std::string, std::string>> headers) {
  std::lock_guard<std::mutex> g(lock_);
  rate_limit_headers_ = std::move(headers);
}

void FakeNexusServer::add_mod(const std::string& domain, uint64_t mod_id, json info) {
  std::lock_guard<std::mutex> g(lock_);
  // add_mod("ashenlattice", 12, info) stores under "ashenlattice/12", the same key api_reply
  // rebuilds from "/v1/games/ashenlattice/mods/12.json".
  mods_[domain + "/" + std::to_string(mod_id)] = std::move(info);
}

void FakeNexusServer::set_files(const std::string& domain, uint64_t mod_id, json files_reply) {
  std::lock_guard<std::mutex> g(lock_);
  files_[domain + "/" + std::to_string(mod_id)] = std::move(files_reply);
}

void FakeNexusServer::add_md5(const std::string& domain, const std::string& md5, json results) {
  std::lock_guard<std::mutex> g(lock_);
  md5_[domain + "/" + md5] = std::move(results);
}

void FakeNexusServer::set_search_answer(const std::string& term, FakeSearchAnswer answer) {
  std::lock_guard<std::mutex> g(lock_);
  search_answers_[term] = std::move(answer);
}

void FakeNexusServer::add_translation(const std::string& langpair, const std::string& text,
                                      const std::string& translated) {
  std::lock_guard<std::mutex> g(lock_);
  // A newline joins pair and text, so "en|de" with "hi" is stored as "en|de\nhi", the form
  // translation_reply looks up.
  translations_[langpair + "\n" + text] = translated;
}

void FakeNexusServer::set_reply(const std::string& path, FakeHttpReply reply) {
  std::lock_guard<std::mutex> g(lock_);
  fixed_[path] = std::move(reply);
}

void FakeNexusServer::set_handler(std::function<std::optional<FakeHttpReply>(const FakeHttpRequest&)> handler) {
  std::lock_guard<std::mutex> g(lock_);
  handler_ = std::move(handler);
}

std::vector<FakeHttpRequest> FakeNexusServer::requests() const {
  std::lock_guard<std::mutex> g(lock_);
  // Returns a copy made under the lock, so a test can read it while other connections are still
  // being served.
  return requests_;
}

json FakeNexusServer::sample_mod(uint64_t mod_id, const std::string& name, const std::string& version) {
  // Only name, version, mod_id, uid and picture_url vary. The domain is always "ashenlattice", so
  // a mod added under another domain still reports that one.
  return json{{"name", name},
              {"summary", "A mod for Ashen Lattice."},
              {"description", "Longer description with <b>markup</b>."},
              {"picture_url", "https://staticdelivery.nexusmods.com/mods/9999/images/" + std::to_string(mod_id) +
                                  "/" + std::to_string(mod_id) + "-1700000000-1.png"},
              {"mod_downloads", 1234},
              {"mod_unique_downloads", 1000},
              {"uid", 42949672960000 + mod_id},
              {"mod_id", mod_id},
              {"game_id", 9999},
              {"allow_rating", true},
              {"domain_name", "ashenlattice"},
              {"category_id", 5},
              {"version", version},
              {"endorsement_count", 56},
              {"created_timestamp", 1690000000},
              {"created_time", "2023-07-22T04:26:40.000+00:00"},
              {"updated_timestamp", 1700000000},
              {"updated_time", "2023-11-14T22:13:20.000+00:00"},
              {"author", "ModAuthor"},
              {"uploaded_by", "Uploader"},
              {"uploaded_users_profile_url", "https://www.nexusmods.com/users/77"},
              {"contains_adult_content", false},
              {"status", "published"},
              {"available", true},
              {"user", {{"member_id", 77}, {"member_group_id", 27}, {"name", "Uploader"}}},
              {"endorsement", nullptr}};
}

json FakeNexusServer::sample_file(uint64_t file_id, const std::string& name, const std::string& version,
                                  int64_t uploaded_timestamp, const std::string& category) {
  // file_name joins name, version and timestamp: ("Core", "1.2", 100) gives "Core-1.2-100.zip".
  // Sizes and category_id are the same for every file.
  return json{{"id", json::array({file_id, 9999})},
              {"uid", 42949672960000 + file_id},
              {"file_id", file_id},
              {"name", name},
              {"version", version},
              {"category_id", 1},
              {"category_name", category},
              {"is_primary", false},
              {"size", 2048},
              {"file_name", name + "-" + version + "-" + std::to_string(uploaded_timestamp) + ".zip"},
              {"uploaded_timestamp", uploaded_timestamp},
              {"uploaded_time", "2023-11-14T22:13:20.000+00:00"},
              {"mod_version", version},
              {"external_virus_scan_url", "https://www.virustotal.com/gui/file/abc"},
              {"description", "Main file"},
              {"size_kb", 2048},
              {"size_in_bytes", 2097152},
              {"changelog_html", nullptr},
              {"content_preview_link", "https://file-metadata.nexusmods.com/file/x.json"}};
}

json FakeNexusServer::files_reply(std::vector<json> files) {
  // file_updates is always empty; api_reply sends files_reply({}) for a known mod whose files were
  // never set.
  return json{{"files", std::move(files)}, {"file_updates", json::array()}};
}

json FakeNexusServer::md5_results(json mod, uint64_t file_id, const std::string& md5) {
  return json::array({json{{"mod", std::move(mod)},
                           {"file_details", {{"file_id", file_id}, {"md5", md5}, {"file_name", "file.zip"}}}}});
}

json FakeNexusServer::search_node(uint64_t mod_id, const std::string& name, const std::string& domain) {
  // Uses the camelCase field names that kSearchQueryParts demands, unlike the snake_case REST
  // records.
  return json{{"modId", mod_id},
              {"name", name},
              {"summary", "A mod for Ashen Lattice."},
              {"pictureUrl", "https://staticdelivery.nexusmods.com/mods/9999/images/" + std::to_string(mod_id) + "/1.png"},
              {"downloads", 1234},
              {"uploader", {{"name", "Uploader"}}},
              {"game", {{"domainName", domain}}}};
}

void FakeNexusServer::serve(int fd) {
  std::optional<FakeHttpRequest> read = read_http_request(fd);
  // A request that cannot be read is neither logged nor answered; the socket is just closed.
  if (!read) {
    ::close(fd);
    return;
  }
  FakeHttpRequest req = std::move(*read);
  {
    std::lock_guard<std::mutex> g(lock_);
    // The request is logged before routing, so requests() lists it even when the reply is a
    // refusal or is still being delayed.
    requests_.push_back(req);
  }
  FakeHttpReply reply = route(req);
  // The delay is slept in 10 ms steps, checking stopping() each time, so a stopping server does
  // not wait out a long delay. A 25 ms delay sleeps at waited 0, 10 and 20, which is 30 ms in all.
  for (auto waited = std::chrono::milliseconds(0); waited < reply.delay && !listener_->stopping();
       waited += std::chrono::milliseconds(10))
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " " + http_reason(reply.status) + "\r\n";
  for (const auto& [k, v] : reply.headers) out += k + ": " + v + "\r\n";
  // A set content_length replaces the body's size: announcing 100 with a 40-byte body leaves the
  // client short when the connection closes.
  out += "Content-Length: " + std::to_string(reply.content_length.value_or(reply.body.size())) +
         "\r\nConnection: close\r\n\r\n";
  // HEAD gets the same headers, including the body's Content-Length, but no body.
  if (req.method != "HEAD") out += reply.body;
  send_all(fd, out);
  ::shutdown(fd, SHUT_WR);
  ::close(fd);
}

FakeHttpReply FakeNexusServer::route(const FakeHttpRequest& req) {
  // The handler is copied under the lock and called outside it, so the handler may itself call
  // this server's locking methods without deadlocking on the non-recursive mutex.
  std::function<std::optional<FakeHttpReply>(const FakeHttpRequest&)> handler;
  {
    std::lock_guard<std::mutex> g(lock_);
    handler = handler_;
    auto fixed = fixed_.find(req.path);
    // Without a handler, a fixed reply wins at once. With a handler, the fixed reply is only
    // looked up after the handler returns nothing.
    if (!handler && fixed != fixed_.end()) return fixed->second;
  }
  if (handler) {
    if (auto r = handler(req)) return *r;
    std::lock_guard<std::mutex> g(lock_);
    auto fixed = fixed_.find(req.path);
    if (fixed != fixed_.end()) return fixed->second;
  }
  if (req.path == "/v2/graphql") return search_reply(req);
  if (req.path == "/get") return translation_reply(req);
  FakeHttpReply reply = api_reply(req);
  // Only /v1/ paths get rate-limit headers, added after api_reply so its 401 and 404 replies carry
  // them too; fixed and handler replies never get them.
  if (req.path.rfind("/v1/", 0) == 0) {
    std::lock_guard<std::mutex> g(lock_);
    for (const auto& h : rate_limit_headers_) reply.headers.push_back(h);
  }
  return reply;
}

FakeHttpReply FakeNexusServer::api_reply(const FakeHttpRequest& req) {
  std::lock_guard<std::mutex> g(lock_);
  // Splitting on '/' makes p[0] empty: "/v1/games/d/mods/5/files.json" gives "", v1, games, d,
  // mods, 5, files.json, which is seven parts. Only the v1 prefix and GET are checked before the
  // key, so a wrong key gets 401 even on an unknown v1 path.
  std::vector<std::string> p = split_text(req.path, '/');  // "", "v1", ...
  if (p.size() < 2 || p[1] != "v1" || req.method != "GET") return not_found("Not found");
  if (req.header("apikey") != accepted_key_)
    return FakeHttpReply::json_body(401, json{{"message", "Please provide a valid API Key"}});
  if (req.path == "/v1/users/validate.json") {
    // The default user echoes accepted_key_ as it stands at this request; a set_user record is
    // sent unchanged.
    json user = user_ ? *user_
                      : json{{"user_id", 4242},
                             {"key", accepted_key_},
                             {"name", "TestPlayer"},
                             {"is_premium?", false},
                             {"is_supporter?", false},
                             {"email", "player@example.com"},
                             {"profile_url", "https://www.nexusmods.com/assets/images/default/avatar.png"},
                             {"is_supporter", false},
                             {"is_premium", false}};
    return FakeHttpReply::json_body(200, user);
  }
  // /v1/games/<domain>/mods/...
  if (p.size() < 5 || p[2] != "games" || p[4] != "mods" || p.size() < 6) return not_found("Not found");
  const std::string& domain = p[3];
  // The file name must be longer than ".json", so a bare ".json" falls through to the final 404.
  // The hash is looked up without its suffix.
  if (p.size() == 7 && p[5] == "md5_search" && p[6].size() > 5 && p[6].ends_with(".json")) {
    auto it = md5_.find(domain + "/" + p[6].substr(0, p[6].size() - 5));
    if (it == md5_.end()) return not_found("No File found");
    return FakeHttpReply::json_body(200, it->second);
  }
  // Six parts ending in .json is the mod record: "12.json" looks up "<domain>/12".
  if (p.size() == 6 && p[5].ends_with(".json")) {
    auto it = mods_.find(domain + "/" + p[5].substr(0, p[5].size() - 5));
    if (it == mods_.end()) return not_found("Mod not found");
    return FakeHttpReply::json_body(200, it->second);
  }
  // From here p[5] is the mod id exactly as written in the path.
  std::string key = domain + "/" + p[5];
  if (p.size() == 7 && p[6] == "files.json") {
    auto it = files_.find(key);
    if (it != files_.end()) return FakeHttpReply::json_body(200, it->second);
    // A known mod with no files set gets an empty list rather than 404.
    if (mods_.count(key)) return FakeHttpReply::json_body(200, files_reply({}));
    return not_found("Mod not found");
  }
  if (p.size() == 9 && p[6] == "files" && p[8] == "download_link.json") {
    // Only the mod must be known; any file id in p[7] is accepted.
    if (!mods_.count(key)) return not_found("Mod not found");
    // Both key and expires must be present in the query; their values are not checked.
    if (!req.query_param("key") || !req.query_param("expires"))
      return FakeHttpReply::json_body(
          403, json{{"code", 403},
                    {"message", "You don't have permission to get download links from the API without visting "
                                "nexusmods.com - this is for premium users only."}});
    std::string uri = "http://127.0.0.1:" + std::to_string(port()) + "/cdn/" + domain + "/" + p[5] + "/" + p[7] +
                      "/file.zip?md5=abc&expires=" + *req.query_param("expires") + "&user_id=4242";
    return FakeHttpReply::json_body(
        200, json::array({json{{"name", "Nexus CDN"}, {"short_name", "Nexus CDN"}, {"URI", uri}}}));
  }
  return not_found("Not found");
}

FakeHttpReply FakeNexusServer::search_reply(const FakeHttpRequest& req) {
  std::lock_guard<std::mutex> g(lock_);
  // Checks run in order, and the first failure answers: POST, then the key (401), then the content
  // type, body, query, variables and filter (400).
  if (req.method != "POST") return graphql_refusal("GraphQL requests are POSTed");
  if (req.header("apikey") != accepted_key_)
    return FakeHttpReply::json_body(401, json{{"message", "Please provide a valid API Key"}});
  // The header must equal "application/json" exactly, so "application/json; charset=utf-8" is
  // refused.
  if (req.header("content-type") != "application/json") return graphql_refusal("content-type must be JSON");
  std::optional<json> body = parse_json(req.body);
  if (!body || !body->is_object() || body->size() != 2 || !body->contains("query") || !body->contains("variables"))
    return graphql_refusal("the body must hold query and variables");
  const json& query = (*body)["query"];
  if (!query.is_string()) return graphql_refusal("query must be a text");
  // Each fragment is a plain substring, so spacing must match exactly, while extra fields in the
  // query are allowed.
  for (const char* part : kSearchQueryParts)
    if (query.get<std::string>().find(part) == std::string::npos)
      return graphql_refusal(std::string("the query does not ask for ") + part);
  const json& variables = (*body)["variables"];
  if (!variables.is_object() || variables.size() != 2 || variables.value("count", json()) != 25)
    return graphql_refusal("variables must hold filter and count 25");
  const json& filter = variables.value("filter", json());
  std::optional<std::string> term = filter_value(filter, "name", "WILDCARD");
  std::optional<std::string> domain = filter_value(filter, "gameDomainName", "EQUALS");
  // The filter must hold exactly these two conditions and nothing else.
  if (filter.size() != 2 || !term || !domain) return graphql_refusal("the filter must name a term and a game");

  FakeSearchAnswer answer;
  auto scripted = search_answers_.find(*term);
  // A scripted answer matches the exact term only. Otherwise every added mod of the domain whose
  // name contains the term, ignoring ASCII case, becomes a node. An empty term matches all of
  // them. Map keys compare as text, so mod 10 comes before mod 9.
  if (scripted != search_answers_.end()) {
    answer = scripted->second;
  } else {
    for (const auto& [key, info] : mods_) {
      size_t slash = key.rfind('/');
      if (key.substr(0, slash) != *domain || !info.contains("name")) continue;
      std::string name = info["name"].get<std::string>();
      if (ascii_lower(name).find(ascii_lower(*term)) == std::string::npos) continue;
      // The mod id is parsed from the key after its last slash.
      answer.nodes.push_back(search_node(std::stoull(key.substr(slash + 1)), name, *domain));
    }
  }
  // totalCount is the node count. ServerError and Malformed then discard this body entirely.
  json data{{"data", {{"mods", {{"nodes", answer.nodes}, {"totalCount", answer.nodes.size()}}}}}};
  switch (answer.kind) {
    case FakeSearchAnswer::Kind::Nodes: return FakeHttpReply::json_body(200, data);
    case FakeSearchAnswer::Kind::ErrorsAndNodes:
      data["errors"] = json::array({json{{"message", "Field 'summary' is deprecated"}}});
      return FakeHttpReply::json_body(200, data);
    case FakeSearchAnswer::Kind::ServerError: return FakeHttpReply::text(500, "upstream failure");
    // Cut-off JSON under status 200.
    case FakeSearchAnswer::Kind::Malformed: return FakeHttpReply::text(200, "{\"data\": {\"mods\": ");
  }
  return FakeHttpReply::text(500, "");
}

// Shaped like the service's replies: a refusal is still status 200, with the code in responseStatus.
FakeHttpReply FakeNexusServer::translation_reply(const FakeHttpRequest& req) {
  // translatedText carries the refusal text as well, so only responseStatus 403 tells a refusal
  // from a translation.
  auto refusal = [](const std::string& details) {
    return FakeHttpReply::json_body(200, json{{"responseData", {{"translatedText", details}}},
                                              {"responseDetails", details},
                                              {"responseStatus", 403}});
  };
  std::optional<std::string> text = req.query_param("q");
  std::optional<std::string> langpair = req.query_param("langpair");
  // The method is checked together with q: a non-GET request or an absent or empty q gets the same
  // refusal.
  if (req.method != "GET" || !text || text->empty()) return refusal("NO QUERY SPECIFIED");
  size_t bar = langpair ? langpair->find('|') : std::string::npos;
  // The first '|' must have text on both sides: "en|zh-CN" gives bar 2 and target "zh-CN", while
  // "en|" and "|zh" are refused.
  if (bar == std::string::npos || bar == 0 || bar + 1 == langpair->size())
    return refusal("INVALID LANGUAGE PAIR SPECIFIED");
  std::string translated;
  {
    std::lock_guard<std::mutex> g(lock_);
    auto known = translations_.find(*langpair + "\n" + *text);
    // Only the lookup holds the lock. An unknown "hello" under "en|zh-CN" comes back as "[zh-CN]
    // hello".
    translated = known != translations_.end() ? known->second : "[" + langpair->substr(bar + 1) + "] " + *text;
  }
  return FakeHttpReply::json_body(200, json{{"responseData", {{"translatedText", translated}, {"match", 0.85}}},
                                            {"quotaFinished", false},
                                            {"responseDetails", ""},
                                            {"responseStatus", 200},
                                            {"matches", json::array()}});
}

}  // namespace aslt::fakes
