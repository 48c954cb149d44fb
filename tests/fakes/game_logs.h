#pragma once
// Game log files for tests: written with a chosen last-write time, in the logs folder of a fake Steam install.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "fakes/call_command.h"
#include "fakes/steam_fixture.h"

namespace aslt::fakes {

// Writes the file (creating its folder) and sets its last-write time in ms since 1970 (negative: before 1970).
void write_log(const std::filesystem::path& path, const std::string& content, int64_t modified_ms);

// A game in a Steam library whose data folder is in place; `logs` is not created until a test writes a log.
class GameLogsTest : public ::testing::Test {
 protected:
  SteamFixture steam;
  std::filesystem::path logs = steam.data_dir / "logs";
  AppState state;
  CommandContext ctx{&state, nullptr, nullptr, nullptr};

  void SetUp() override { state.game_path = steam.game_path(); }
  // The reply of a command that must resolve.
  ojson call(const std::string& name, const json& args = json::object()) {
    Reply r = call_command(name, args, ctx);
    EXPECT_TRUE(r.resolved);
    return r.value;
  }
};

}  // namespace aslt::fakes
