#pragma once
// Starting a program that lives on by itself (the game): the caller never waits for it, but may ask whether it has
// ended (a game that dies at once, or a build that cannot run, ends a launch at once instead of after a time limit).
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "util/result.h"

namespace aslt {

// A program started detached, as its starter can follow it.
class StartedProgram {
 public:
  virtual ~StartedProgram() = default;
  // True once the program's own process has ended; false while it runs or when that cannot be told.
  virtual bool has_ended() = 0;
};

class Spawner {
 public:
  virtual ~Spawner() = default;
  // Starts `program` (an absolute path, run as it is: no shell, no PATH search) with argv[0] set to that path and
  // then `args`, in the folder `cwd`. The error is the system's message when the program could not be started.
  virtual Result<std::shared_ptr<StartedProgram>> start_detached(const std::filesystem::path& program,
                                                                 const std::vector<std::string>& args,
                                                                 const std::filesystem::path& cwd) = 0;
};

}  // namespace aslt
