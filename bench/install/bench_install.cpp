// Archive installation beside the reference extractors, measured in the same run.
//
//   bench_install [total-MB ...]        (default: 20 200; ROUNDS=7 by default)
//
// For each size, generates a corpus shaped like 100 mods (manifest, text and partly incompressible data), packs it
// as .zip, .7z and .rar with the real tools, then times install_archive_into_mods on each against `bsdtar -xf` (zip,
// 7z) and `unrar x` (rar), the two runs of a round one after the other. Every run is a child process, so its peak
// memory (maximum resident set) is its own.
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

namespace {

struct Row {
  int total_mb = 0;
  std::string ext;
  double ours = 0, ref = 0;
  long ours_peak = 0, ref_peak = 0;
  double archive_mb = 0;
};

// Packs a corpus of total_mb and measures every format on it.
std::vector<Row> measure(const std::string& self, int total_mb, int rounds) {
  std::vector<Row> rows;
  aslt::Result<fs::path> made = aslt::make_temp_dir("/var/tmp", "asltmm-bench-");
  if (!made) return rows;
  fs::path root = *made;
  std::fprintf(stderr, "corpus: %d MB shaped like 100 mods in %s\n", total_mb, root.c_str());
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
  for (const auto& f : formats) {
    std::vector<double> ours, ref;
    Row row{total_mb, f.ext};
    for (int round = 0; round < rounds; ++round) {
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
      row.ours_peak = std::max(row.ours_peak, a.peak_kb);
      row.ref_peak = std::max(row.ref_peak, b.peak_kb);
    }
    row.ours = median(ours);
    row.ref = median(ref);
    row.archive_mb = static_cast<double>(fs::file_size(root / ("mods." + f.ext))) / 1048576.0;
    rows.push_back(row);
  }
  fs::remove_all(root);
  return rows;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--install") {
    auto st = aslt::install_archive_into_mods(argv[2], argv[3]);
    if (!st) {
      std::fprintf(stderr, "%s\n", st.error().c_str());
      return 1;
    }
    return 0;
  }
  std::vector<int> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
  if (sizes.empty()) sizes = {20, 200};
  const char* rounds_env = std::getenv("ROUNDS");
  int rounds = std::max(1, rounds_env ? std::atoi(rounds_env) : 7);
  std::string self = fs::read_symlink("/proc/self/exe").string();
  std::vector<Row> rows;
  for (int mb : sizes) {
    auto measured = measure(self, mb, rounds);
    rows.insert(rows.end(), measured.begin(), measured.end());
  }
  std::printf("median of %d rounds\n", rounds);
  std::printf("%-7s %-5s %10s %10s %8s %12s %12s %10s\n", "corpus", "fmt", "ours s", "ref s", "ratio", "ours peak",
              "ref peak", "archive");
  for (const Row& r : rows)
    std::printf("%4d MB %-5s %10.3f %10.3f %8.2f %9ld KB %9ld KB %7.1f MB\n", r.total_mb, r.ext.c_str(), r.ours, r.ref,
                r.ours / r.ref, r.ours_peak, r.ref_peak, r.archive_mb);
  return 0;
}
