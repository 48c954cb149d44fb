// The mods folder's backup beside `zip -r -q` of the same folder, measured in the same run.
//
//   bench_backup [total-MB]        (default 200)
//
// The mods folder is bench/install's corpus (100 mods, about 60 % incompressible). Times are the median of three
// runs, each its own child process, so the peak memory (maximum resident set) printed is that run's alone. Peak
// memory is also taken for a 20 MB corpus and for a mods folder holding one 150 MB file, so that a flat figure
// shows the files are streamed. The restore of the large backup is measured beside `unzip -o -q` of zip's archive.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "../corpus/mod_corpus.h"
#include "lib/startup.h"
#include "mods/backup.h"
#include "mods/restore.h"
#include "util/temp_dir.h"

namespace fs = std::filesystem;

namespace {

struct Measured {
  double ours_s = 0, ref_s = 0;
  long ours_kb = 0, ref_kb = 0;
  uintmax_t ours_bytes = 0, ref_bytes = 0;
};

// Three rounds of our run beside the reference's; `prepare` clears what the last round left.
Measured measure(const std::function<void()>& prepare, const std::vector<std::string>& ours_argv,
                 const std::vector<std::string>& ref_argv, const fs::path& ref_cwd) {
  std::vector<double> ours, ref;
  Measured m;
  for (int round = 0; round < 3; ++round) {
    prepare();
    bench::RunResult o = bench::run(ours_argv);
    bench::RunResult r = bench::run(ref_argv, ref_cwd);
    if (o.exit_code != 0 || r.exit_code != 0) std::fprintf(stderr, "a run failed\n");
    ours.push_back(o.seconds);
    ref.push_back(r.seconds);
    m.ours_kb = std::max(m.ours_kb, o.peak_kb);
    m.ref_kb = std::max(m.ref_kb, r.peak_kb);
  }
  m.ours_s = bench::median(ours);
  m.ref_s = bench::median(ref);
  return m;
}

// The backup of `mods` into out/ours.zip beside `zip -r -q out/ref.zip .` in the folder.
Measured measure_backup(const std::string& self, const fs::path& mods, const fs::path& out) {
  fs::path a = out / "ours.zip", b = out / "ref.zip";
  auto clear = [&] {
    fs::remove(a);
    fs::remove(b);
  };
  Measured m = measure(clear, {self, "--backup", mods.string(), a.string()},
                       {"zip", "-r", "-q", b.string(), "."}, mods);
  m.ours_bytes = fs::file_size(a);
  m.ref_bytes = fs::file_size(b);
  return m;
}

// The restore of our archive beside `unzip -o -q` of zip's, each into an empty folder.
Measured measure_restore(const std::string& self, const fs::path& out) {
  fs::path a = out / "restored-ours", b = out / "restored-ref";
  auto clear = [&] {
    fs::remove_all(a);
    fs::remove_all(b);
    fs::create_directories(a);
  };
  Measured m = measure(clear, {self, "--restore", (out / "ours.zip").string(), a.string()},
                       {"unzip", "-o", "-q", (out / "ref.zip").string(), "-d", b.string()}, ".");
  fs::remove_all(a);
  fs::remove_all(b);
  return m;
}

// A child run: the program's allocator policy, the work on a thread of its own as the command runs on a worker of
// the program's pool.
int child(const std::function<aslt::Status()>& work) {
  aslt::tune_allocator();
  aslt::Status st;
  std::thread worker([&] { st = work(); });
  worker.join();
  if (!st) std::fprintf(stderr, "%s\n", st.error().c_str());
  return st ? 0 : 1;
}

void print(const char* label, const Measured& m) {
  std::printf("%-18s %8.3f %8.3f %6.2f %9ld KB %9ld KB", label, m.ours_s, m.ref_s, m.ours_s / m.ref_s, m.ours_kb,
              m.ref_kb);
  if (m.ours_bytes) std::printf(" %8.1f MB %8.1f MB", m.ours_bytes / 1048576.0, m.ref_bytes / 1048576.0);
  std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--backup")
    return child([&] { return aslt::write_mods_backup(argv[2], argv[3]); });
  if (argc == 4 && std::string(argv[1]) == "--restore")
    return child([&] { return aslt::restore_mods_backup(argv[2], argv[3]); });
  int total_mb = argc > 1 ? std::atoi(argv[1]) : 200;
  std::string self = fs::read_symlink("/proc/self/exe").string();
  aslt::Result<fs::path> made = aslt::make_temp_dir("/var/tmp", "asltmm-bench-backup-");
  if (!made) return 1;
  fs::path root = *made;
  fs::create_directories(root / "out");

  std::printf("%-18s %8s %8s %6s %12s %12s %11s %11s\n", "mods folder", "ours s", "zip s", "ratio", "ours peak",
              "zip peak", "ours size", "zip size");
  bench::write_corpus(root / "large", total_mb);
  print((std::to_string(total_mb) + " MB, 100 mods").c_str(), measure_backup(self, root / "large", root / "out"));
  print("restore (unzip)", measure_restore(self, root / "out"));
  fs::remove_all(root / "large");

  bench::write_corpus(root / "small", 20);
  print("20 MB, 100 mods", measure_backup(self, root / "small", root / "out"));
  fs::remove_all(root / "small");

  fs::create_directories(root / "single" / "Big");
  std::ofstream(root / "single" / "Big" / "manifest.json") << R"({"id":"big","name":"Big"})";
  {
    std::mt19937_64 rng(7);
    std::ofstream data(root / "single" / "Big" / "Big.pck", std::ios::binary);
    const size_t bytes = 150u * 1024 * 1024;
    bench::write_random(data, bytes * 6 / 10, rng);
    bench::write_words(data, bytes - bytes * 6 / 10, rng);
  }
  print("one 150 MB file", measure_backup(self, root / "single", root / "out"));

  fs::remove_all(root);
  return 0;
}
