#include "nexus/scan_step.h"

#include <algorithm>

#include "nexus/binding.h"

namespace aslt {

void attach_nexus_binding(ModInfo& mod) {
  // The record lists every name in a folder mod's folder, and a single-file mod's companions: a sidecar that is
  // not listed is not there.
  auto listed = [&](const fs::path& file) {
    return std::find(mod.files.begin(), mod.files.end(), file.filename().string()) != mod.files.end();
  };
  const fs::path current = nexus_sidecar_path(mod.path, mod.folder_name, mod.is_folder);
  const fs::path legacy = legacy_sidecar_path(mod.path, mod.folder_name, mod.is_folder);
  const bool has_current = listed(current), has_legacy = listed(legacy);
  if (mod.is_folder && !has_current && !has_legacy) return;
  // The sidecar lies beside the mod's own bytes: a name that is not UTF-8 is lost in the record's texts.
  mod.nexus = scan_nexus_binding(mod.native_path, mod.native_folder_name, mod.is_folder, mod.version);
  // A file that is there and still gives no binding: the page says which one, so that a lost link is explained.
  if (!mod.nexus && (has_current || has_legacy)) mod.unreadable_sidecar = (has_current ? current : legacy).string();
}

}  // namespace aslt
