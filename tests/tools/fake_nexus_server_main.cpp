// The fake Nexus Mods server as a program of its own, for the end-to-end tests: it serves a sample mod (47 in
// "ashenlattice", three main files, found by the search) for the key "fake-nexus-key", knows the file whose whole
// content is "Lattice Tweaks 1.2 main file\n" as one of mod 47's, prints "<port>\n" once it listens, and stops
// when its standard input closes.
//
//   fake_nexus_server [--cdn BASE]
//     --cdn BASE   the download link of any mod's file <id> is BASE/<id>.zip (a fake download server's file)
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <string>

#include "fakes/fake_nexus_server.h"

int main(int argc, char** argv) {
  using aslt::fakes::FakeHttpReply;
  using aslt::fakes::FakeHttpRequest;
  using aslt::fakes::FakeNexusServer;
  FakeNexusServer server;
  if (argc == 3 && std::string(argv[1]) == "--cdn") {
    const std::string cdn = argv[2];
    server.set_handler([cdn](const FakeHttpRequest& r) -> std::optional<FakeHttpReply> {
      const std::string suffix = "/download_link.json";
      if (!r.path.ends_with(suffix)) return std::nullopt;
      std::string head = r.path.substr(0, r.path.size() - suffix.size());
      std::string file_id = head.substr(head.rfind('/') + 1);
      return FakeHttpReply::json_body(
          200, aslt::json::array({aslt::json{{"name", "CDN"}, {"URI", cdn + "/" + file_id + ".zip?md5=x&expires=1"}}}));
    });
  }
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
