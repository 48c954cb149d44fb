#pragma once
// Installing mods into the game's mods folder from .zip, .7z and .rar archives and from plain folders. Every write
// stays inside the mods folder: hostile entry names are skipped, links and devices are never extracted, and no
// link inside the mods folder is followed.
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "util/result.h"

namespace aslt {

namespace fs = std::filesystem;

class InstallStage;

// Installs one archive, lifting the mod out of every wrapper folder that the installation adds. Everything is put
// together in a stage first and merged into the mods folder only once complete, so a failure leaves the mods
// folder as it was. Returns the top-level names of the mods folder that the installation made, in name order.
Result<std::vector<std::string>> install_archive_into_mods(const fs::path& archive, const fs::path& mods);

// The first half of that: fills the stage's tree with what the archive installs, the wrappers lifted. `before` gets
// the names the mods folder had (a folder of such a name is merged into, never lifted).
Status stage_archive(const fs::path& archive, InstallStage& stage, std::set<std::string>& before);

// The top-level names of the mods folder that are not in `before`, in name order, the program's temporary ones left
// out: what an installation made.
std::vector<std::string> names_made(const fs::path& mods, const std::set<std::string>& before);

// Whether the stage's tree holds anything that the scan lists as a mod.
bool stage_holds_mod(const InstallStage& stage);

// The names directly inside the mods folder.
std::set<std::string> mods_entry_names(const fs::path& mods);

// Chooses the branch by the archive's extension (ASCII case-insensitive): zip, or 7z and rar through a temporary
// extraction folder. Staged as above, without the lifting.
Status extract_and_install_archive(const fs::path& archive, const fs::path& mods);

// Copies a dropped or picked folder into <mods>/<its name>, merging into an existing folder.
Status install_mod_folder(const fs::path& folder, const fs::path& mods);

// Installs each path in order (folders as folders, anything else as an archive) and returns their file names;
// the first failure stops and is returned (what was installed before stays). A multi-volume RAR set installs once,
// from its first volume (see plan_path_installs), under that volume's name. A folder that an installation adds
// under the name of a disabled mod (a folder of that name in one of `disabled`, tried in order) is merged into that
// mod instead, which stays disabled: the mod is never there twice.
Result<std::vector<std::string>> install_paths(const std::vector<std::string>& paths, const fs::path& mods,
                                               const std::vector<fs::path>& disabled = {});

// What a RAR call was doing when the UnRAR library answered with a result code.
enum class RarStage { Open, Header, Extract };

// The text that stands for an UnRAR result code in the RAR error messages.
std::string rar_result_text(int code, RarStage stage);

}  // namespace aslt
