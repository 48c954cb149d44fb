// The install loop of the two install commands: the picked or dropped paths in their order.
#include <cstdio>

#include "mods/install.h"
#include "mods/install_stage.h"
#include "mods/rar_volumes.h"
#include "util/files.h"
#include "util/safe_write.h"

namespace aslt {

namespace {

bool is_real_dir(const fs::path& p) {
  std::error_code ec;
  return fs::is_directory(fs::symlink_status(p, ec));
}

// Moves what the installation put into <mods>/<name> into the disabled mod <disabled>/<name>, as an install into an
// enabled mod merges (same-named files replaced, the others kept); the mod stays disabled. The folder goes into a
// stage beside the disabled mod first, in one rename: cut before the merge, the start deletes the stage and the mod
// is as it was; cut during it, the start carries the merge to its end. Never is the mod there twice.
Status merge_into_disabled(const fs::path& mods, const std::string& name, const fs::path& disabled) {
  Result<InstallStage> stage = InstallStage::create(disabled);
  if (!stage) return stage;
  if (std::rename((mods / name).c_str(), (stage->tree() / name).c_str()) != 0) return make_error(last_errno().message());
  return stage->merge();
}

}  // namespace

Result<std::vector<std::string>> install_paths(const std::vector<std::string>& paths, const fs::path& mods,
                                               const std::vector<fs::path>& disabled) {
  auto is_file = [](const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec);
  };
  std::vector<std::string> installed;
  for (const PathInstall& step : plan_path_installs(paths, is_file)) {
    if (step.skip) continue;  // installed with the first volume of its set
    fs::path path(step.path);
    auto before = mods_entry_names(mods);
    std::error_code ec;
    if (fs::is_directory(path, ec)) {
      if (Status st = install_mod_folder(path, mods); !st) return st;
    } else if (auto made = install_archive_into_mods(path, mods); !made) {
      return made;
    }
    for (const std::string& name : mods_entry_names(mods)) {
      if (before.count(name) || name == "_disabled" || !is_real_dir(mods / name)) continue;
      for (const fs::path& folder : disabled) {
        if (!is_real_dir(folder / name)) continue;
        if (Status st = merge_into_disabled(mods, name, folder); !st) return st;
        break;
      }
    }
    installed.push_back(path_text(path.filename()));
  }
  return installed;
}

}  // namespace aslt
