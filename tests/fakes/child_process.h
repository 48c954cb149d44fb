#pragma once
// Programs a test starts in the background (platform/process.h runs one to its end).
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace aslt::fakes {

// Starts a program in the background with its outputs going to files; returns its pid. Environment changes as in
// ProcessSpec: a value sets the variable, nothing removes it.
int start_child(const std::vector<std::string>& argv,
                const std::map<std::string, std::optional<std::string>>& env_changes, const std::string& out_file,
                const std::string& err_file);

// A fresh temporary folder.
std::string temp_folder(const std::string& prefix);

}  // namespace aslt::fakes
