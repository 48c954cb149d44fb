// The fake translation service as a program of its own, for the end-to-end tests: GET /get answers as the real
// service does, with Chinese texts for the English fixture mod "Lattice Glow", English ones for the Chinese fixture
// mod "彩绘晶格", and "[<target>] <text>" for anything else. Prints "<port>\n" once it listens and stops when its
// standard input closes.
#include <unistd.h>

#include <cstdio>

#include "fakes/fake_nexus_server.h"

int main() {
  aslt::fakes::FakeNexusServer server;
  server.add_translation("en|zh-CN", "Lattice Glow", "晶格辉光");
  server.add_translation("en|zh-CN", "Makes the lattice glow softly at night and brightens the map.",
                         "让晶格在夜里柔和地发光，并照亮地图。");
  server.add_translation("zh-CN|en", "彩绘晶格", "Painted Lattice");
  server.add_translation("zh-CN|en", "给晶格换上新的颜色。", "Gives the lattice new colours.");
  std::printf("%u\n", static_cast<unsigned>(server.port()));
  std::fflush(stdout);
  char buf[256];
  while (::read(0, buf, sizeof buf) > 0) {
  }
  return 0;
}
