/*
 * Turns the Nexus records into the JSON objects the page reads, with one camelCase key per field.
 * Every key is written whether or not the field holds a value, and optional fields go through
 * or_null.
 */
#include "nexus/record_json.h"

#include "util/json_fields.h"

namespace aslt {

ojson rate_limit_json(const RateLimitInfo& info) {
  ojson out = ojson::object();
  out["hourlyLimit"] = or_null(info.hourly_limit);
  out["hourlyRemaining"] = or_null(info.hourly_remaining);
  out["dailyLimit"] = or_null(info.daily_limit);
  out["dailyRemaining"] = or_null(info.daily_remaining);
  return out;
}

ojson validate_result_json(const ValidateResult& r) {
  ojson out = ojson::object();
  out["ok"] = r.ok;
  out["username"] = or_null(r.username);
  out["userId"] = or_null(r.user_id);
  out["isPremium"] = or_null(r.is_premium);
  // The quota is nested as its own object under rateLimit.
  out["rateLimit"] = rate_limit_json(r.rate_limit);
  out["error"] = or_null(r.error);
  return out;
}

ojson file_entry_json(const NexusFileInfo& f) {
  ojson out = ojson::object();
  // fileId is always written directly, because file_id is not optional.
  out["fileId"] = f.file_id;
  out["name"] = or_null(f.name);
  out["version"] = or_null(f.version);
  out["fileName"] = or_null(f.file_name);
  out["categoryName"] = or_null(f.category_name);
  out["uploadedTimestamp"] = or_null(f.uploaded_timestamp);
  out["sizeKb"] = or_null(f.size_kb);
  return out;
}

}  // namespace aslt
