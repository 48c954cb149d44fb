// The fake Nexus Mods server as a program of its own, for the end-to-end tests: it serves a sample mod (47 in
// "ashenlattice", three main files, found by the search) for the key "fake-nexus-key", knows the file whose whole
// content is "Lattice Tweaks 1.2 main file\n" as one of mod 47's, prints "<port>\n" once it listens, and stops
// when its standard input closes.
//
//   fake_nexus_server [--cdn BASE] [--quota N]
//     --cdn BASE   the download link of any mod's file <id> is BASE/<id>.zip (a fake download server's file)
//     --quota N    the API answers N requests, then refuses every one with 429 and "Retry-After: 3600"
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "fakes/fake_nexus_server.h"

int main(int argc, char** argv) {
  using aslt::fakes::FakeHttpReply;
  using aslt::fakes::FakeHttpRequest;
  using aslt::fakes::FakeNexusServer;
  FakeNexusServer server;
  std::optional<std::string> cdn;
  std::optional<long> quota;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    if (flag == "--cdn") cdn = argv[i + 1];
    else if (flag == "--quota") quota = std::atol(argv[i + 1]);
  }
  auto served = std::make_shared<std::atomic<long>>(0);
  server.set_handler([cdn, quota, served](const FakeHttpRequest& r) -> std::optional<FakeHttpReply> {
    if (quota && r.path.rfind("/v1/", 0) == 0 && ++*served > *quota) {
      FakeHttpReply refused = FakeHttpReply::json_body(429, aslt::json{{"message", "Rate limit exceeded"}});
      refused.headers = {{"Retry-After", "3600"}, {"x-rl-hourly-remaining", "0"}, {"x-rl-daily-remaining", "0"}};
      return refused;
    }
    const std::string suffix = "/download_link.json";
    if (!cdn || !r.path.ends_with(suffix)) return std::nullopt;
    std::string head = r.path.substr(0, r.path.size() - suffix.size());
    std::string file_id = head.substr(head.rfind('/') + 1);
    return FakeHttpReply::json_body(
        200, aslt::json::array({aslt::json{{"name", "CDN"}, {"URI", *cdn + "/" + file_id + ".zip?md5=x&expires=1"}}}));
  });
  server.add_mod("ashenlattice", 47, FakeNexusServer::sample_mod(47, "Lattice Tweaks", "1.2"));
  server.set_files("ashenlattice", 47,
                   FakeNexusServer::files_reply({FakeNexusServer::sample_file(100, "Old", "1.0", 1600000000),
                                                 FakeNexusServer::sample_file(120, "New", "1.2", 1700000000),
                                                 FakeNexusServer::sample_file(110, "Mid", "1.1", 1650000000)}));
  const std::string digest = "acc75509e055b3ccdba2cf140fdcf65d";
  server.add_md5("ashenlattice", digest,
                 FakeNexusServer::md5_results(FakeNexusServer::sample_mod(47, "Lattice Tweaks", "1.2"), 120, digest));
  std::printf("%u\n", static_cast<unsigned>(server.port()));
  std::fflush(stdout);
  char buf[256];
  while (::read(0, buf, sizeof buf) > 0) {
  }
  return 0;
}
