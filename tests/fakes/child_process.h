#pragma once
// Runs a program for a test: argument vector, extra environment, both outputs captured, optional time limit.
#include <map>
#include <string>
#include <vector>

namespace aslt::fakes {

struct ChildResult {
  int exit_code = -1;  // -1 when killed or not started
  std::string out, err;
};

ChildResult run_child(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env_changes,
                      int timeout_seconds = 30);

// Starts a program in the background with its outputs going to files; returns its pid.
int start_child(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env_changes,
                const std::string& out_file, const std::string& err_file);

// A fresh temporary folder.
std::string temp_folder(const std::string& prefix);

}  // namespace aslt::fakes
