#pragma once
// A fake Nexus Mods API for tests: plain HTTP on 127.0.0.1 and an ephemeral port, served in-process from a thread.
// Its default routes answer the REST requests of the client with replies shaped like the real service's; a test
// can replace any path's reply (errors, malformed JSON, slow replies, redirects) or add a handler of its own.
// It also answers the translation service's GET /get?q=<text>&langpair=<source>|<target>.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "fakes/http_wire.h"
#include "util/json.h"

namespace aslt::fakes {

struct FakeHttpReply {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::chrono::milliseconds delay{0};  // waited before anything is sent
  std::optional<size_t> content_length;  // announced instead of the body's size: a larger one cuts the body short

  static FakeHttpReply json_body(int status, const json& body);
  static FakeHttpReply text(int status, std::string body);
};

// What the search route (POST /v2/graphql) answers for one term.
struct FakeSearchAnswer {
  enum class Kind {
    Nodes,           // {"data":{"mods":{"nodes":[...]}}}
    ErrorsAndNodes,  // the same with a top-level "errors" list
    ServerError,     // status 500 with a text body
    Malformed,       // status 200 with a body that is not JSON
  };
  Kind kind = Kind::Nodes;
  json nodes = json::array();
};

class FakeNexusServer {
 public:
  FakeNexusServer();
  ~FakeNexusServer();
  FakeNexusServer(const FakeNexusServer&) = delete;
  FakeNexusServer& operator=(const FakeNexusServer&) = delete;

  // "http://127.0.0.1:<port>"
  std::string base_url() const;
  uint16_t port() const { return listener_->port(); }

  // The key the API accepts; any other "apikey" header gets 401.
  void set_accepted_key(std::string key);
  // The validate.json reply for the accepted key (the real one echoes the key; so does the default).
  void set_user(json user);
  // Rate-limit headers sent with every API reply, refusals included. Defaults: hourly 100/99, daily 2500/2499.
  void set_rate_limit_headers(std::vector<std::pair<std::string, std::string>> headers);

  // Data of the default routes.
  void add_mod(const std::string& domain, uint64_t mod_id, json info);
  void set_files(const std::string& domain, uint64_t mod_id, json files_reply);
  void add_md5(const std::string& domain, const std::string& md5, json results);
  // The search's answer for one term (matched exactly). A term without one gets the nodes of the added mods of the
  // searched domain whose name holds the term, letter case aside.
  void set_search_answer(const std::string& term, FakeSearchAnswer answer);
  // The translation route's answer for one text and language pair ("en|zh-CN"). Any other text comes back as
  // "[<target>] <text>".
  void add_translation(const std::string& langpair, const std::string& text, const std::string& translated);

  // A fixed reply for every request to this path (query ignored), before the default routes.
  void set_reply(const std::string& path, FakeHttpReply reply);
  // Tried before everything else; nothing lets the request go on.
  void set_handler(std::function<std::optional<FakeHttpReply>(const FakeHttpRequest&)> handler);

  std::vector<FakeHttpRequest> requests() const;

  // Real-shaped records for the default routes.
  static json sample_mod(uint64_t mod_id, const std::string& name, const std::string& version);
  static json sample_file(uint64_t file_id, const std::string& name, const std::string& version,
                          int64_t uploaded_timestamp, const std::string& category = "MAIN");
  static json files_reply(std::vector<json> files);
  // The MD5 search's reply for a file of the mod (a sample_mod record).
  static json md5_results(json mod, uint64_t file_id, const std::string& md5);
  // One node of a search reply, shaped like the real service's.
  static json search_node(uint64_t mod_id, const std::string& name, const std::string& domain = "ashenlattice");

 private:
  void serve(int fd);
  FakeHttpReply route(const FakeHttpRequest& request);
  FakeHttpReply api_reply(const FakeHttpRequest& request);
  FakeHttpReply search_reply(const FakeHttpRequest& request);
  FakeHttpReply translation_reply(const FakeHttpRequest& request);

  mutable std::mutex lock_;
  std::vector<FakeHttpRequest> requests_;
  std::string accepted_key_ = "fake-nexus-key";
  std::optional<json> user_;
  std::vector<std::pair<std::string, std::string>> rate_limit_headers_;
  std::map<std::string, json> mods_;   // "<domain>/<id>"
  std::map<std::string, json> files_;  // "<domain>/<id>"
  std::map<std::string, json> md5_;    // "<domain>/<md5>"
  std::map<std::string, FakeSearchAnswer> search_answers_;  // by term
  std::map<std::string, std::string> translations_;  // "<langpair>\n<text>"
  std::map<std::string, FakeHttpReply> fixed_;
  std::function<std::optional<FakeHttpReply>(const FakeHttpRequest&)> handler_;
  std::unique_ptr<LoopbackListener> listener_;  // last: made when the rest is ready, gone first
};

}  // namespace aslt::fakes
