#pragma once
// Starting a program that lives on by itself (the game): the caller keeps no handle and never waits for it.
#include <filesystem>
#include <string>
#include <vector>

#include "util/result.h"

namespace aslt {

class Spawner {
 public:
  virtual ~Spawner() = default;
  // Starts `program` (an absolute path, run as it is: no shell, no PATH search) with argv[0] set to that path and
  // then `args`, in the folder `cwd`. The error is the system's message when the program could not be started.
  virtual Status start_detached(const std::filesystem::path& program, const std::vector<std::string>& args,
                                const std::filesystem::path& cwd) = 0;
};

}  // namespace aslt
