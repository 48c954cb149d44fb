// Archive installation beside the reference extractors, measured in the same run.
//
//   bench_install [total-MB]        (default 200)
//
// Generates a corpus shaped like 100 mods (manifest, text and partly incompressible data), packs it as .zip, .7z and
// .rar with the real tools, then times install_archive_into_mods on each against `bsdtar -xf` (zip, 7z) and
// `unrar x` (rar). Every run is a child process, so its peak memory (maximum resident set) is its own.
#include <stdlib.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <cstring>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "../corpus/mod_corpus.h"
#include "mods/install.h"
#include "platform/process.h"
#include "util/temp_dir.h"

extern char** environ;

namespace fs = std::filesystem;

using bench::median;
using bench::run;
using bench::RunResult;
using bench::write_corpus;

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--install") {
    auto st = aslt::install_archive_into_mods(argv[2], argv[3]);
    if (!st) {
      std::fprintf(stderr, "%s\n", st.error().c_str());
      return 1;
    }
    return 0;
  }
  int total_mb = argc > 1 ? std::atoi(argv[1]) : 200;
  std::string self = fs::read_symlink("/proc/self/exe").string();
  aslt::Result<fs::path> made = aslt::make_temp_dir("/var/tmp", "asltmm-bench-");
  if (!made) return 1;
  fs::path root = *made;
  std::printf("corpus: %d MB shaped like 100 mods in %s\n", total_mb, root.c_str());
  write_corpus(root / "corpus", total_mb);

  std::vector<std::string> tops;
  for (const auto& e : fs::directory_iterator(root / "corpus")) tops.push_back(e.path().filename().string());
  std::sort(tops.begin(), tops.end());
  auto pack = [&](std::vector<std::string> args) {
    args.insert(args.end(), tops.begin(), tops.end());
    if (run(args, root / "corpus").exit_code != 0) std::fprintf(stderr, "packing failed: %s\n", args[0].c_str());
  };
  pack({"zip", "-q", "-r", "-6", (root / "mods.zip").string()});
  pack({"7zz", "a", "-bd", "-mx=5", (root / "mods.7z").string()});
  pack({"rar", "a", "-idq", "-r", "-m3", (root / "mods.rar").string()});

  struct Format {
    std::string ext;
    std::vector<std::string> reference;  // the destination folder is appended
  };
  std::vector<Format> formats = {
      {"zip", {"bsdtar", "-xf", (root / "mods.zip").string(), "-C"}},
      {"7z", {"bsdtar", "-xf", (root / "mods.7z").string(), "-C"}},
      {"rar", {"unrar", "x", "-idq", "-o+", (root / "mods.rar").string()}},
  };
  std::printf("%-5s %10s %10s %8s %12s %12s\n", "fmt", "ours s", "ref s", "ratio", "ours peak", "ref peak");
  for (const auto& f : formats) {
    std::vector<double> ours, ref;
    long ours_peak = 0, ref_peak = 0;
    for (int round = 0; round < 3; ++round) {
      fs::path out_ours = root / ("out-ours-" + f.ext), out_ref = root / ("out-ref-" + f.ext);
      fs::remove_all(out_ours);
      fs::remove_all(out_ref);
      fs::create_directories(out_ours);
      fs::create_directories(out_ref);
      RunResult a = run({self, "--install", (root / ("mods." + f.ext)).string(), out_ours.string()});
      std::vector<std::string> r_args = f.reference;
      r_args.push_back(out_ref.string() + (f.ext == "rar" ? "/" : ""));
      RunResult b = run(r_args);
      if (a.exit_code != 0 || b.exit_code != 0) std::fprintf(stderr, "%s: a run failed\n", f.ext.c_str());
      ours.push_back(a.seconds);
      ref.push_back(b.seconds);
      ours_peak = std::max(ours_peak, a.peak_kb);
      ref_peak = std::max(ref_peak, b.peak_kb);
    }
    double o = median(ours), r = median(ref);
    std::printf("%-5s %10.3f %10.3f %8.2f %9ld KB %9ld KB\n", f.ext.c_str(), o, r, o / r, ours_peak, ref_peak);
  }
  for (const auto& ext : {"zip", "7z", "rar"})
    std::printf("archive %s: %.1f MB\n", ext, fs::file_size(root / (std::string("mods.") + ext)) / 1048576.0);
  fs::remove_all(root);
  return 0;
}
