// The fake download server as a program of its own, for end-to-end runs and for measuring by hand: it serves each
// file named on the command line under "/<its file name>", prints "<port>\n" once it listens, and when its standard
// input closes prints "served <body bytes>\n" and stops.
//
//   fake_download_server [options] FILE...
//     --no-range --no-length --no-etag --no-last-modified
//     --drop-after N [--drops K]    --stall-after N    --range-shift N    --drip BYTES:MS
//     --fail-first N [--fail-status S]                 --redirect FROM=TO
#include <unistd.h>

#include <csignal>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "fakes/fake_download_server.h"

int main(int argc, char** argv) {
  // A client that hangs up mid-body (a cancelled download) must not end the server: sendfile has no MSG_NOSIGNAL.
  std::signal(SIGPIPE, SIG_IGN);
  using aslt::fakes::DownloadBehaviour;
  DownloadBehaviour b;
  std::vector<std::filesystem::path> files;
  std::vector<std::pair<std::string, std::string>> redirects;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "%s needs a value\n", a.c_str());
        std::exit(2);
      }
      return argv[++i];
    };
    if (a == "--no-range") b.honour_range = false;
    else if (a == "--no-length") b.send_length = false;
    else if (a == "--no-etag") b.send_etag = false;
    else if (a == "--no-last-modified") b.send_last_modified = false;
    else if (a == "--drop-after") b.drop_after = std::stoull(value());
    else if (a == "--drops") b.drops = std::stoi(value());
    else if (a == "--stall-after") b.stall_after = std::stoull(value());
    else if (a == "--range-shift") b.range_shift = std::stoull(value());
    else if (a == "--fail-first") b.fail_first = std::stoi(value());
    else if (a == "--fail-status") b.fail_status = std::stoi(value());
    else if (a == "--drip") {
      std::string v = value();
      size_t colon = v.find(':');
      b.drip_bytes = std::stoull(v.substr(0, colon));
      b.drip_pause = std::chrono::milliseconds(colon == std::string::npos ? 0 : std::stoll(v.substr(colon + 1)));
    } else if (a == "--redirect") {
      std::string v = value();
      size_t eq = v.find('=');
      redirects.emplace_back(v.substr(0, eq), eq == std::string::npos ? "" : v.substr(eq + 1));
    } else if (a.starts_with("--")) {
      std::fprintf(stderr, "unknown option %s\n", a.c_str());
      return 2;
    } else {
      files.emplace_back(a);
    }
  }
  aslt::fakes::FakeDownloadServer server;
  for (const auto& f : files) server.add_file("/" + f.filename().string(), std::filesystem::absolute(f), b);
  for (const auto& [from, to] : redirects) server.add_redirect(from, to.starts_with("/") ? server.url(to) : to);
  std::printf("%u\n", static_cast<unsigned>(server.port()));
  std::fflush(stdout);
  char buf[256];
  while (::read(0, buf, sizeof buf) > 0) {
  }
  std::printf("served %llu\n", static_cast<unsigned long long>(server.body_bytes_sent()));
  return 0;
}
