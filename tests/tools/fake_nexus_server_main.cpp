// The fake Nexus Mods server as a program of its own, for the end-to-end tests: it serves a sample mod (47 in
// "ashenlattice", three main files, found by the search) for the key "fake-nexus-key", knows the file whose whole
// content is "Lattice Tweaks 1.2 main file\n" as one of mod 47's, prints "<port>\n" once it listens, and stops
// when its standard input closes.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "fakes/fake_nexus_server.h"

int main() {
  using aslt::fakes::FakeNexusServer;
  FakeNexusServer server;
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
