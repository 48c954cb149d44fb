#pragma once
// Shared by the benchmarks: a corpus shaped like a mods folder, child runs measured with their peak memory, and
// the median. Header only, so the folder builds no program of its own.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/process.h"

namespace bench {

namespace fs = std::filesystem;

struct RunResult {
  double seconds = 0;
  long peak_kb = 0;
  int exit_code = -1;
  std::string out;  // only from run_captured
};

// Runs a program as its own child process, so the peak memory (maximum resident set) is that run's alone.
inline RunResult run(const std::vector<std::string>& argv, const fs::path& cwd = ".") {
  aslt::ProcessResult p = aslt::run_process(aslt::ProcessSpec{argv, {}, cwd, -1, false});
  return RunResult{p.seconds, p.peak_rss_kb, p.exit_code.value_or(-1), {}};
}

// The same, with the child's standard output kept and a failure's error output printed; `env` changes the child's
// environment (nullopt removes a name).
inline RunResult run_captured(const std::vector<std::string>& argv,
                              const std::map<std::string, std::optional<std::string>>& env = {}) {
  aslt::ProcessResult p = aslt::run_process(aslt::ProcessSpec{argv, env, {}, -1, true});
  if (p.exit_code != 0) std::fprintf(stderr, "%s failed: %s\n", argv[0].c_str(), p.err.c_str());
  return RunResult{p.seconds, p.peak_rss_kb, p.exit_code.value_or(-1), p.out};
}

// A file of `bytes` pseudo-random bytes, the same bytes on every run (xorshift64*).
inline void write_random_file(const fs::path& path, uint64_t bytes) {
  std::ofstream out(path, std::ios::binary);
  std::vector<uint64_t> block(8192);
  uint64_t x = 0x9E3779B97F4A7C15ull;
  for (uint64_t done = 0; done < bytes;) {
    for (uint64_t& v : block) {
      x ^= x >> 12;
      x ^= x << 25;
      x ^= x >> 27;
      v = x * 0x2545F4914F6CDD1Dull;
    }
    uint64_t n = std::min<uint64_t>(block.size() * 8, bytes - done);
    out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(n));
    done += n;
  }
}

inline double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Appends `bytes` of random data.
inline void write_random(std::ofstream& out, size_t bytes, std::mt19937_64& rng) {
  std::vector<char> chunk(64 * 1024);
  for (size_t done = 0; done < bytes; done += chunk.size()) {
    for (size_t i = 0; i < chunk.size(); i += 8) {
      uint64_t v = rng();
      std::memcpy(&chunk[i], &v, 8);
    }
    out.write(chunk.data(), static_cast<std::streamsize>(std::min(chunk.size(), bytes - done)));
  }
}

// Appends about `bytes` of text made of a few words (whole words: it may end a few bytes later).
inline void write_words(std::ofstream& out, size_t bytes, std::mt19937_64& rng) {
  static const char* words[] = {"lattice ", "ashen ", "mod ", "shader ", "texture ", "config ", "value ", "enemy "};
  for (size_t done = 0; done < bytes;) {
    const char* w = words[rng() % 8];
    out << w;
    done += std::strlen(w);
  }
}

// 100 mods in total_mb, each root/ModN/ModN/ with a manifest, four text files and one data file; about 60 % of the
// whole is incompressible.
inline void write_corpus(const fs::path& root, int total_mb) {
  const int mods = 100;
  const size_t per_mod = static_cast<size_t>(total_mb) * 1024 * 1024 / mods;
  std::mt19937_64 rng(42);
  for (int m = 0; m < mods; ++m) {
    fs::path dir = root / ("Mod" + std::to_string(m)) / ("Mod" + std::to_string(m));
    fs::create_directories(dir / "assets");
    std::ofstream(dir / "manifest.json") << "{\"id\":\"mod" << m << "\",\"name\":\"Mod " << m << "\"}";
    size_t random_bytes = per_mod * 6 / 10, text_bytes = per_mod - random_bytes;
    std::ofstream data(dir / ("Mod" + std::to_string(m) + ".pck"), std::ios::binary);
    write_random(data, random_bytes, rng);
    for (int f = 0; f < 4; ++f) {
      std::ofstream text(dir / "assets" / ("strings" + std::to_string(f) + ".txt"));
      write_words(text, text_bytes / 4, rng);
    }
  }
}

}  // namespace bench
