#include "fakes/child_process.h"

#include <unistd.h>

#include <cstdlib>

#include "platform/process.h"

namespace aslt::fakes {

int start_child(const std::vector<std::string>& argv,
                const std::map<std::string, std::optional<std::string>>& changes,
                const std::string& out_file, const std::string& err_file) {
  return spawn_process({.argv = argv, .env_changes = changes}, out_file, err_file).value_or(-1);
}

std::string temp_folder(const std::string& prefix) {
  std::string tmpl = "/tmp/" + prefix + "-XXXXXX";
  char* p = mkdtemp(tmpl.data());
  return p ? std::string(p) : std::string();
}

}  // namespace aslt::fakes
