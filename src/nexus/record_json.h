#pragma once
// The Nexus Mods records as the page receives them.
#include "nexus/records.h"
#include "util/json.h"

namespace aslt {

ojson rate_limit_json(const RateLimitInfo& info);
ojson validate_result_json(const ValidateResult& result);
ojson file_entry_json(const NexusFileInfo& file);

}  // namespace aslt
