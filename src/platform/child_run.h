#pragma once
// Runs a piece of code in a forked copy of this process, so that a crash in a library it calls ends only the copy.
// The code sees the caller's memory as it was at the fork; what it returns comes back as bytes.
#include <cstddef>
#include <functional>
#include <string>

namespace aslt {

struct ChildRun {
  enum class End { Finished, Crashed, Failed };
  End end = End::Failed;
  std::string output;  // Finished: what the code returned
  int signal = 0;      // Crashed: the signal that ended the copy
  std::string error;   // Failed: why there is no output (the system's reason, the copy's exit code, an over-long output)
};

// Runs `body` in the copy and waits for it. The copy never returns into the caller's code: it leaves with _exit, so
// no exit handler or destructor of the caller's objects runs twice. Output longer than `max_output` ends the copy.
ChildRun run_in_child(const std::function<std::string()>& body, size_t max_output);

}  // namespace aslt
