// Export and import of a save slot beside `zip -r` and `unzip -o` of the same slot, measured in the same run.
//
//   bench_saves [slot-MB] [runs]      (default 200 and 5)
//
// The slot: saves/progress.save (about 1 MB of JSON), saves/prefs.save, and replays of 2 MB each up to the size,
// every replay half random bytes and half repeated text. The export (saves_export, answered by a dialog that gives
// the path) is measured beside `zip -q -r` of the slot folder from its parent; the import of that archive into a
// new slot (saves_import, no backup) beside `unzip -o -q` into an empty folder. Every run is a child process of its
// own, so its peak memory (maximum resident set) is its alone; times are medians after one warm-up run of each.
// Peak memory is taken again for a slot of a tenth of the size: equal figures show the files are streamed.
#include <algorithm>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "lib/app_state.h"
#include "lib/dispatcher.h"
#include "main/command_table.h"
#include "platform/dialogs.h"
#include "platform/platform.h"
#include "platform/process.h"

namespace fs = std::filesystem;

namespace {

const char* kDataDir = "steamapps/compatdata/2417736/pfx/drive_c/users/steamuser/AppData/Roaming/AshenLattice";

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Answers every dialog with one path.
class PathDialogs : public aslt::Dialogs {
 public:
  explicit PathDialogs(std::string path) : path_(std::move(path)) {}
  std::optional<std::string> pick_folder(const std::string&) override { return path_; }
  std::vector<std::string> pick_files(const std::string&, const std::vector<aslt::FileFilter>&, bool,
                                      aslt::StartIn) override {
    return {path_};
  }
  std::optional<std::string> save_file(const std::string&, const std::string&,
                                       const std::vector<aslt::FileFilter>&) override {
    return path_;
  }

 private:
  std::string path_;
};

// A Steam library at root with the game folder and a saves root; returns the game path.
std::string make_game(const fs::path& root) {
  fs::create_directories(root / "steamapps" / "common" / "Ashen Lattice");
  fs::create_directories(root / kDataDir / "steam" / "76561198000000001");
  return (root / "steamapps" / "common" / "Ashen Lattice").string();
}

fs::path saves_root(const fs::path& library) { return library / kDataDir / "steam" / "76561198000000001"; }

void make_slot(const fs::path& slot, size_t total_bytes) {
  std::mt19937_64 rng(7);
  fs::create_directories(slot / "saves");
  fs::create_directories(slot / "replays");
  std::string progress = "{\"current_score\": 12345, \"discovered_cards\": [";
  for (int i = 0; progress.size() < 1000000; ++i) progress += "\"card_" + std::to_string(i) + "\", ";
  progress += "\"last\"]}";
  std::ofstream(slot / "saves" / "progress.save", std::ios::binary) << progress;
  std::ofstream(slot / "saves" / "prefs.save", std::ios::binary) << "{\"volume\": 0.8, \"language\": \"zh\"}";
  const size_t kReplay = 2u << 20;
  std::string replay(kReplay, '\0');
  size_t written = progress.size();
  for (int n = 0; written < total_bytes; ++n) {
    for (size_t i = 0; i < kReplay / 2; i += 8) {
      uint64_t x = rng();
      std::memcpy(replay.data() + i, &x, 8);
    }
    const std::string text = "frame " + std::to_string(n) + " player moved to tile 12,34 and played card_7; ";
    for (size_t i = kReplay / 2; i < kReplay; ++i) replay[i] = text[i % text.size()];
    std::ofstream(slot / "replays" / ("run" + std::to_string(n) + ".replay"), std::ios::binary) << replay;
    written += kReplay;
  }
}

// Child mode: one export or import through the command, as the page calls it.
int run_command(const std::string& command, const std::string& game_path, const std::string& path,
                const std::string& slot) {
  aslt::AppState state;
  state.game_path = game_path;
  PathDialogs dialogs(path);
  aslt::Platform platform;
  platform.dialogs = &dialogs;
  aslt::CommandContext ctx;
  ctx.state = &state;
  ctx.platform = &platform;
  // The command's body on this thread, its arguments taken as the dispatcher takes them.
  aslt::Reply reply = aslt::Reply::reject_text("no such command");
  const aslt::json args{{"opts", {{"slot", slot}, {"modded", false}}}};
  for (const aslt::Command& c : aslt::command_table()) {
    if (c.name != command) continue;
    aslt::Result<aslt::Args> taken = aslt::take_args(c, args, ctx);
    reply = taken ? c.body(ctx, *taken) : aslt::Reply::reject_text(taken.error());
  }
  if (!reply.resolved || !reply.value["success"].get<bool>()) {
    std::fprintf(stderr, "%s failed: %s\n", command.c_str(), reply.value.dump().c_str());
    return 1;
  }
  return 0;
}

struct Figures {
  double ours_s = 0, ref_s = 0;
  long ours_kb = 0, ref_kb = 0;
};

struct Run {
  double seconds = 0;
  long peak_kb = 0;
};

// One run under /usr/bin/time, which reports the wall time and the peak memory (maximum resident set) of that
// process alone: a child of this (larger) process would count this process's pages too.
Run run(const std::vector<std::string>& argv, const fs::path& scratch, const fs::path& cwd = {}) {
  fs::path report = scratch / "time.txt";
  aslt::ProcessSpec spec;
  spec.argv = {"/usr/bin/time", "-f", "%e %M", "-o", report.string()};
  spec.argv.insert(spec.argv.end(), argv.begin(), argv.end());
  spec.cwd = cwd;
  aslt::ProcessResult r = aslt::run_process(spec);
  if (!r.exit_code || *r.exit_code != 0) std::fprintf(stderr, "run failed: %s %s\n", argv[0].c_str(), r.err.c_str());
  Run out;
  std::ifstream in(report);
  in >> out.seconds >> out.peak_kb;
  // time prints seconds with two decimals; our own clock is finer.
  out.seconds = r.seconds;
  return out;
}

// `runs` rounds of ours beside the reference after one warm-up round; `prepare` clears what the last round left
// (the two write to different places).
template <typename Prepare>
Figures measure(int runs, const fs::path& scratch, Prepare prepare, const std::vector<std::string>& ours,
                const std::vector<std::string>& ref, const fs::path& ref_cwd) {
  std::vector<double> a, b;
  Figures f;
  for (int round = 0; round <= runs; ++round) {
    prepare();
    Run o = run(ours, scratch);
    Run r = run(ref, scratch, ref_cwd);
    if (round == 0) continue;
    a.push_back(o.seconds);
    b.push_back(r.seconds);
    f.ours_kb = std::max(f.ours_kb, o.peak_kb);
    f.ref_kb = std::max(f.ref_kb, r.peak_kb);
  }
  f.ours_s = median(a);
  f.ref_s = median(b);
  return f;
}

uintmax_t tree_bytes(const fs::path& dir) {
  uintmax_t total = 0;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(dir, ec), end; it != end; it.increment(ec))
    if (it->is_regular_file()) total += it->file_size();
  return total;
}

struct Both {
  Figures exported, imported;
};

Both bench_slot(const std::string& self, const fs::path& root, size_t bytes, int runs) {
  fs::path library = root / "library";
  std::string game = make_game(library);
  fs::path saves = saves_root(library);
  make_slot(saves / "profile1", bytes);
  fs::path ours_zip = root / "ours.zip", ref_zip = root / "ref.zip";
  Both out;
  out.exported = measure(
      runs, root,
      [&] {
        fs::remove(ours_zip);
        fs::remove(ref_zip);
      },
      {self, "--command", "saves_export", game, ours_zip.string(), "profile1"},
      {"zip", "-q", "-r", ref_zip.string(), "profile1"}, saves);
  // Both archives for the import pass: ours into a new slot, zip's archive unpacked by unzip.
  run({self, "--command", "saves_export", game, ours_zip.string(), "profile1"}, root);
  run({"zip", "-q", "-r", ref_zip.string(), "profile1"}, root, saves);
  fs::path unzip_dir = root / "unzipped";
  out.imported = measure(
      runs, root,
      [&] {
        fs::remove_all(saves / "profile2");
        fs::remove_all(unzip_dir);
        fs::create_directories(unzip_dir);
      },
      {self, "--command", "saves_import", game, ours_zip.string(), "profile2"},
      {"unzip", "-o", "-q", ref_zip.string(), "-d", unzip_dir.string()}, root);
  std::printf("  archives: ours %.1f MB, zip's %.1f MB; imported slot %.1f MB, unzipped %.1f MB\n",
              fs::file_size(ours_zip) / 1e6, fs::file_size(ref_zip) / 1e6, tree_bytes(saves / "profile2") / 1e6,
              tree_bytes(unzip_dir) / 1e6);
  fs::remove_all(library);
  fs::remove_all(unzip_dir);
  fs::remove(ours_zip);
  fs::remove(ref_zip);
  return out;
}

void print(const char* what, const Figures& f) {
  std::printf("  %-7s ours %7.3f s  reference %7.3f s  ratio %.2f   peak memory ours %6.1f MB, reference %5.1f MB\n",
              what, f.ours_s, f.ref_s, f.ours_s / f.ref_s, f.ours_kb / 1024.0, f.ref_kb / 1024.0);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 6 && std::string(argv[1]) == "--command") return run_command(argv[2], argv[3], argv[4], argv[5]);
  size_t mb = argc > 1 ? static_cast<size_t>(std::max(10, std::atoi(argv[1]))) : 200;
  int runs = argc > 2 ? std::max(3, std::atoi(argv[2])) : 5;

  std::string tmpl = (fs::temp_directory_path() / "aslt-bench-saves-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) return 1;
  fs::path root = tmpl;
  // The program's data folder (save_backups) inside the bench folder, never the real one.
  setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
  std::string self = fs::canonical("/proc/self/exe").string();

  std::printf("slot of %zu MB, median of %d runs (export beside zip -q -r, import beside unzip -o -q)\n", mb, runs);
  Both big = bench_slot(self, root, mb << 20, runs);
  print("export", big.exported);
  print("import", big.imported);
  std::printf("slot of %zu MB, peak memory only\n", mb / 10);
  Both small = bench_slot(self, root, (mb / 10) << 20, 3);
  print("export", small.exported);
  print("import", small.imported);
  fs::remove_all(root);
  return 0;
}
