/*
 * Fakes of the process list and spawner that record every call and, when given an AppState, which
 * of its locks were held at that moment. The test reads these vectors after the code under test
 * has run.
 */
#include "fakes/fake_game_platform.h"

#include <thread>

namespace aslt::fakes {

namespace {
bool held_elsewhere(std::mutex& m) {
  bool held = false;
  // A separate thread tries the lock because calling try_lock on a std::mutex the calling thread
  // already owns is undefined behaviour.
  std::thread probe([&] {
    if (m.try_lock()) m.unlock();
    else held = true;
  });
  probe.join();
  return held;
}
}  // namespace

HeldLocks held_locks(AppState& state) {
  return HeldLocks{held_elsewhere(state.launch_status_lock), held_elsewhere(state.game_path_lock)};
}

bool FakeProcessList::any_named(std::string_view fragment) {
  asked.emplace_back(fragment);
  if (state_) locks.push_back(held_locks(*state_));
  return game_running;
}

Result<std::shared_ptr<StartedProgram>> FakeSpawner::start_detached(const std::filesystem::path& program,
                                                                    const std::vector<std::string>& args,
                                                                    const std::filesystem::path& cwd) {
  started.push_back({program, args, cwd});
  if (state_) locks.push_back(held_locks(*state_));
  // A failed start is still recorded, with its locks, but leaves last pointing at the previous
  // successful program.
  if (fail_with) return make_error(*fail_with);
  last = std::make_shared<FakeStartedProgram>();
  return std::shared_ptr<StartedProgram>(last);
}

}  // namespace aslt::fakes
