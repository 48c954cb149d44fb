#pragma once
// Fakes of the process list and the spawner for the game's launch and state. Each call notes which locks of the
// AppState were held at that moment (probed from another thread).
#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lib/app_state.h"
#include "platform/process_list.h"
#include "platform/spawner.h"

namespace aslt::fakes {

struct HeldLocks {
  bool status = false;
  bool game_path = false;
};
// Which of the state's locks some thread holds now.
HeldLocks held_locks(AppState& state);

class FakeProcessList : public ProcessList {
 public:
  explicit FakeProcessList(AppState* state = nullptr) : state_(state) {}
  bool game_running = false;
  std::vector<std::string> asked;   // fragments asked for
  std::vector<HeldLocks> locks;     // at each call, when a state was given
  bool any_named(std::string_view fragment) override;

 private:
  AppState* state_;
};

// A started program whose end the test decides.
class FakeStartedProgram : public StartedProgram {
 public:
  std::atomic<bool> ended{false};
  bool has_ended() override { return ended; }
};

class FakeSpawner : public Spawner {
 public:
  explicit FakeSpawner(AppState* state = nullptr) : state_(state) {}
  struct Start {
    std::filesystem::path program;
    std::vector<std::string> args;
    std::filesystem::path cwd;
  };
  std::vector<Start> started;
  std::vector<HeldLocks> locks;
  std::optional<std::string> fail_with;
  std::shared_ptr<FakeStartedProgram> last;  // the program of the last start that succeeded
  Result<std::shared_ptr<StartedProgram>> start_detached(const std::filesystem::path& program,
                                                         const std::vector<std::string>& args,
                                                         const std::filesystem::path& cwd) override;

 private:
  AppState* state_;
};

}  // namespace aslt::fakes
