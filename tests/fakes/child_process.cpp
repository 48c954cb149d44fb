/*
 * Test helpers over the platform process and temporary-folder code that turn each failure into a
 * plain value: -1 for a child that did not start, an empty string for a folder.
 */
#include "fakes/child_process.h"

#include <unistd.h>

#include <cstdlib>

#include "platform/process.h"
#include "util/temp_dir.h"

namespace aslt::fakes {

int start_child(const std::vector<std::string>& argv,
                const std::map<std::string, std::optional<std::string>>& changes,
                const std::string& out_file, const std::string& err_file) {
  return spawn_process({.argv = argv, .env_changes = changes}, out_file, err_file).value_or(-1);
}

std::string temp_folder(const std::string& prefix) {
  Result<std::filesystem::path> made = make_temp_dir("/tmp", prefix + "-");
  return made ? made->string() : std::string();
}

}  // namespace aslt::fakes
