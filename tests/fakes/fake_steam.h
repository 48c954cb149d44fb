#pragma once
// The fake Steam client library for one test: the built program started as the Steam helper finds it on
// LD_LIBRARY_PATH, reads its scenario from ASLTMM_FAKE_STEAM and logs every call it gets. Header-only: the paths of
// the built program and the fake library are each test program's own definitions.
#include <filesystem>
#include <string>

#include "fakes/temp_home.h"
#include "fakes/temp_tree.h"
#include "mods/steam_helper_process.h"

namespace aslt::fakes {

struct FakeSteam {
  testing::TempRoot dir;
  ScopedEnv path{"LD_LIBRARY_PATH", ASLT_FAKE_STEAM_DIR};
  ScopedEnv scenario;
  ScopedEnv log{"ASLTMM_FAKE_STEAM_LOG", (dir / "calls.log").string()};
  explicit FakeSteam(const std::string& name) : scenario("ASLTMM_FAKE_STEAM", name) {}
  // Whether any helper loaded the library.
  bool library_used() const { return std::filesystem::exists(dir / "calls.log"); }
};

// The built program as the helper.
inline SteamHelperProgram built_helper(int limit_ms = 30000) { return {ASLT_EXE, limit_ms}; }

}  // namespace aslt::fakes
