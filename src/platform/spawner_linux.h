#pragma once
// Detached starts by double fork: the intermediate child is reaped at once and the program is adopted by the
// system, so no zombie of it stays with us. Its standard streams are /dev/null, it inherits no other descriptor
// and it runs in a session of its own; a failure up to and including exec comes back as the system's message.
// The program is followed through a pidfd opened while the intermediate child still holds it, so the number
// cannot have been reused by then; without pidfds (kernels before 5.3) its end cannot be told.
#include "platform/spawner.h"

namespace aslt {

class ForkSpawner : public Spawner {
 public:
  Result<std::shared_ptr<StartedProgram>> start_detached(const std::filesystem::path& program, const std::vector<std::string>& args,
                        const std::filesystem::path& cwd) override;
};

}  // namespace aslt
