#pragma once
// The scan step of this area: each scanned mod gets its Nexus binding.
#include "mods/mod_info.h"

namespace aslt {

// Sets the record's nexus value from the sidecar beside the mod (a legacy sidecar is moved to the current name on
// the way); leaves it unset when the mod has no readable binding, and then names a sidecar that is there but could
// not be read in unreadable_sidecar.
void attach_nexus_binding(ModInfo& mod);

}  // namespace aslt
