#pragma once
// Shared by the benchmarks: a generated game of 2,000 mods in a Steam library, and a game log of the size a long
// session leaves. Header only, so the folder builds no program of its own.
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "util/temp_dir.h"

namespace bench {

namespace fs = std::filesystem;

// A scratch folder under /var/tmp with a home of its own inside (HOME and the XDG data and config folders point
// there, so nothing of the user's is read or written); nothing when it cannot be made.
inline std::optional<fs::path> scratch_with_home(const std::string& prefix) {
  aslt::Result<fs::path> made = aslt::make_temp_dir("/var/tmp", prefix);
  if (!made) return std::nullopt;
  fs::path home = *made / "home";
  fs::create_directories(home);
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_DATA_HOME", (home / ".local" / "share").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
  return *made;
}

inline void write_file(const fs::path& p, const std::string& content) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << content;
}

inline std::string mod_manifest(int i) {
  std::string description(820, 'd');
  return "{\n  \"id\": \"mod-" + std::to_string(i) + "\",\n  \"name\": \"Mod " + std::to_string(i) +
         "\",\n  \"author\": \"Bench\",\n  \"version\": \"1.0." + std::to_string(i % 10) +
         "\",\n  \"description\": \"" + description + "\",\n  \"dependencies\": [\"core\", \"lib\"],\n"
         "  \"affects_gameplay\": true\n}\n";
}

// A picture's worth of bytes that Base64 cannot shortcut.
inline std::string cover_bytes(int seed) {
  std::string bytes(200 * 1024, '\0');
  uint32_t x = 2463534242u + static_cast<uint32_t>(seed);
  for (char& c : bytes) {
    x ^= x << 13, x ^= x >> 17, x ^= x << 5;
    c = static_cast<char>(x);
  }
  return bytes;
}

// A library of its own: <root>/<name>/steamapps/{common/Ashen Lattice,workshop/content/2417736}, and the game's
// roaming folder in its compatibility prefix.
struct Library {
  fs::path game, workshop, logs;
  Library(const fs::path& root, const std::string& name)
      : game(root / name / "steamapps" / "common" / "Ashen Lattice"),
        workshop(root / name / "steamapps" / "workshop" / "content" / "2417736"),
        logs(root / name / "steamapps" / "compatdata" / "2417736" / "pfx" / "drive_c" / "users" / "steamuser" /
             "AppData" / "Roaming" / "AshenLattice" / "logs") {}
};

// 2,000 mods of about 12 entries each: folder mods in mods and mods_disabled, single-file mods, Workshop items.
// With covers, every tenth mod (single-file mods and a Workshop item among them) has a 200 KB cover, whose paths
// are added to covers. Returns the number of entries.
inline size_t generate_game(const Library& lib, std::vector<std::string>* covers = nullptr) {
  size_t entries = 0;
  auto cover = [&](const fs::path& path, int i) {
    if (!covers || i % 10 != 0) return;
    write_file(path, cover_bytes(i));
    covers->push_back(path.string());
    ++entries;
  };
  for (int i = 0; i < 2000; ++i) {
    if (i % 50 == 0) {  // single-file mods
      fs::path dir = lib.game / (i % 100 == 0 ? "mods" : "mods_disabled");
      std::string stem = "Single" + std::to_string(i);
      write_file(dir / (stem + ".json"), mod_manifest(i));
      write_file(dir / (stem + ".dll"), std::string(4096, 'x'));
      write_file(dir / (stem + ".pck"), std::string(4096, 'x'));
      cover(dir / (stem + ".cover.png"), i);
      entries += 3;
      continue;
    }
    fs::path mod = i < 1990 ? lib.game / (i % 4 == 0 ? "mods_disabled" : "mods") / ("Mod" + std::to_string(i))
                            : lib.workshop / std::to_string(3000000000 + i);
    write_file(mod / "manifest.json", mod_manifest(i));
    write_file(mod / ("Mod" + std::to_string(i) + ".dll"), std::string(8192, 'x'));
    write_file(mod / ("Mod" + std::to_string(i) + ".pck"), std::string(16384, 'x'));
    write_file(mod / "readme.txt", "readme");
    for (int k = 0; k < 7; ++k) write_file(mod / "assets" / ("a" + std::to_string(k) + ".png"), std::string(512, 'p'));
    cover(mod / "cover.png", i);
    entries += 1 + 11;
  }
  return entries;
}

// A game log of about `bytes` (CRLF lines, Chinese text, 5 % error lines, some warnings, mod load lines and
// manifest complaints), ending in an out-of-memory crash.
inline std::string generate_game_log(size_t bytes) {
  std::mt19937 rng(42);
  const char* chinese[] = {"玩家进入了新的区域，正在加载资源", "存档已自动保存到本地目录", "联机房间同步完成，等待其他玩家",
                           "渲染线程帧时间超过预算，降低阴影质量", "音频设备切换，重新初始化混音器"};
  std::string log;
  log.reserve(bytes + 256);
  log += "Godot Engine v4.3.stable.official\r\nRelease Version: 1.4.2\r\nEngine Version: 4.3\r\n";
  for (int m = 0; m < 40; ++m)
    log += "[INFO] Finished mod initialization for 'Mod " + std::to_string(m) + "' (mod" + std::to_string(m) +
           ".id)\r\n";
  for (size_t n = 0; log.size() < bytes; ++n) {
    int mod = static_cast<int>(rng() % 60);
    unsigned roll = rng() % 100;
    std::string ms = std::to_string(n % 1000000);
    if (roll < 5) {
      log += "[ERROR] 脚本错误 at res://mods/Mod" + std::to_string(mod) + "/Mod" + std::to_string(mod) +
             ".dll: NullReferenceException 在第 " + ms + " 行\r\n";
    } else if (roll < 8) {
      log += "[WARN] 资源加载缓慢: mods\\Mod" + std::to_string(mod) + "\\textures.pck (" + ms + " ms)\r\n";
    } else if (roll == 8 && rng() % 50 == 0) {
      log += "[ERROR] Mod manifest is missing the 'id' field: res://mods/Mod" + std::to_string(mod) +
             "/config.json\r\n";
    } else {
      log += "[INFO] " + ms + " " + chinese[rng() % 5] + " (Mod" + std::to_string(mod) + ")\r\n";
    }
  }
  log += "[ERROR] Unhandled exception: System.OutOfMemoryException: out of memory\r\n";
  return log;
}

// The name the game gives a rotated log.
inline constexpr const char* kGameLogName = "godot2024-05-01_10.00.00.log";

}  // namespace bench
