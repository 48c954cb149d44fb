// The install loop of the two install commands: the picked or dropped paths in their order.
#include "mods/install.h"
#include "mods/rar_volumes.h"
#include "util/files.h"

namespace aslt {

Result<std::vector<std::string>> install_paths(const std::vector<std::string>& paths, const fs::path& mods) {
  auto is_file = [](const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec);
  };
  std::vector<std::string> installed;
  for (const PathInstall& step : plan_path_installs(paths, is_file)) {
    if (step.skip) continue;  // installed with the first volume of its set
    fs::path path(step.path);
    std::error_code ec;
    if (fs::is_directory(path, ec)) {
      if (Status st = install_mod_folder(path, mods); !st) return st;
    } else if (auto made = install_archive_into_mods(path, mods); !made) {
      return made;
    }
    installed.push_back(path_text(path.filename()));
  }
  return installed;
}

}  // namespace aslt
