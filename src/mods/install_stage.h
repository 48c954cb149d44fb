#pragma once
// An installation is put together in a staging folder inside the mods folder and merged into place only once it is
// complete: <mods>/.asltmm-install-XXXXXX holds `tree` (what goes into the mods folder, as it will lie there),
// `stash` (the files the merge replaced, kept until it has succeeded) and, from the merge's first move on, the mark
// `merging`. A stage found without the mark is unfinished work and is deleted; one with the mark holds a complete
// installation whose merge was cut, and the merge is carried to its end.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "util/result.h"

namespace aslt {

namespace fs = std::filesystem;

inline constexpr const char* kInstallStagePrefix = ".asltmm-install-";

class InstallStage {
 public:
  // Makes a fresh stage in the mods folder (made when missing).
  static Result<InstallStage> create(const fs::path& mods);
  // The stage folder goes with everything still in it.
  ~InstallStage();
  InstallStage(InstallStage&& other) noexcept;
  InstallStage& operator=(InstallStage&&) = delete;

  const fs::path& mods() const { return mods_; }
  const fs::path& path() const { return path_; }
  fs::path tree() const { return path_ / "tree"; }

  // Moves everything in the tree into the mods folder by renames, merging into folders that are there and
  // replacing same-named files. On a failure every move made is undone (a replaced file comes back), the mark goes
  // again, and the error is the system's text. A stage merges at most once.
  Status merge();

 private:
  InstallStage(fs::path mods, fs::path path) : mods_(std::move(mods)), path_(std::move(path)) {}
  fs::path mods_, path_;
};

// What a start does with a stage that an earlier run left in the mods folder: a marked one is merged to its end
// (should that fail, what it could not place is dropped), then the stage is deleted. One line per stage is logged.
// True when the stage held a complete installation that is now all in place.
bool recover_install_stage(const fs::path& mods, const fs::path& stage, const std::function<void(const std::string&)>& log);

// Whether a stage folder carries the mark of a merge that had begun.
bool install_stage_merging(const fs::path& stage);

}  // namespace aslt
