#include "nexus/scan_step.h"

#include "nexus/binding.h"

namespace aslt {

void attach_nexus_binding(ModInfo& mod) {
  mod.nexus = scan_nexus_binding(mod.path, mod.folder_name, mod.is_folder, mod.version);
}

}  // namespace aslt
