#include "nexus/scan_step.h"

#include <algorithm>

#include "nexus/binding.h"

namespace aslt {

void attach_nexus_binding(ModInfo& mod) {
  // A folder mod's record lists every name in its folder: without either sidecar name there is nothing to read.
  auto listed = [&](const char* name) { return std::find(mod.files.begin(), mod.files.end(), name) != mod.files.end(); };
  if (mod.is_folder && !listed(".asltmm.nexus") && !listed("nexus.json")) return;
  // The sidecar lies beside the mod's own bytes: a name that is not UTF-8 is lost in the record's texts.
  mod.nexus = scan_nexus_binding(mod.native_path, mod.native_folder_name, mod.is_folder, mod.version);
}

}  // namespace aslt
