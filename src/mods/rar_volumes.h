#pragma once
// Multi-volume RAR sets by their names: "<base>.part<N>.rar" (N counting from 1, as wide as the set needs) and the
// older "<base>.rar", "<base>.r00", "<base>.r01", ... A set installs from its first volume: the UnRAR library reads
// on into the later ones beside it.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace aslt {

namespace fs = std::filesystem;

struct RarVolumeName {
  unsigned number = 1;    // 1 for the first volume
  std::string first;      // the first volume's file name
  std::string base;       // the name without the volume part and the extension ("Mod" of "Mod.part01.rar")
  bool numbered = false;  // named "<base>.part<N>.rar"
};

// Nothing when the file name is no volume name. "<base>.rar" counts as the first volume of the older scheme, which
// any RAR archive may be.
std::optional<RarVolumeName> parse_rar_volume_name(std::string_view file_name);

// What an install of dropped or picked paths does with each, in their order.
struct PathInstall {
  std::string path;   // what to install: the path given, or the first volume of its set
  bool skip = false;  // the path is a later volume of a set that an earlier step installs
};

// A later volume whose first volume lies beside it (`is_file`) installs that first volume in its place, once per
// set: any other volume of the set is skipped, wherever it stands in the list. Folders and other files install as
// they are; so does a later volume without its first, which the RAR reader then refuses.
std::vector<PathInstall> plan_path_installs(const std::vector<std::string>& paths,
                                            const std::function<bool(const fs::path&)>& is_file);

}  // namespace aslt
