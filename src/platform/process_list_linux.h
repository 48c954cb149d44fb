#pragma once
// The process table as /proc shows it. Each /proc/<pid> gives its short name in `comm` (at most 15 bytes, e.g.
// "AshenLattice.ex" for a Windows program under Proton), its arguments in `cmdline` (NUL-separated; under Proton
// argv[0] is a Windows path) and its state in `stat`.
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/process_list.h"

namespace aslt {

class ProcProcessList : public ProcessList {
 public:
  // The root is "/proc" in the program; tests pass a folder laid out the same way.
  explicit ProcProcessList(std::filesystem::path proc_root = "/proc");
  bool any_named(std::string_view fragment) override;

 private:
  std::filesystem::path root_;
};

// The state letter of a `stat` line: the first non-blank after the last ")" (the name in parentheses may itself
// hold ") "); 0 when there is none.
char stat_state(std::string_view stat);
// True for the states of a process that has ended: Z (zombie) and X (dead).
bool is_ended_state(char state);
// The base name of argv[0] in a `cmdline`: the first argument, after its last "/" or "\".
std::string_view argv0_base_name(std::string_view cmdline);

}  // namespace aslt
