/*
 * Plain records filled from the API's replies by the reply readers. Nearly every field is
 * optional, because a reply may lack a member or hold it with another type.
 */
#pragma once
// The records read from the Nexus Mods API's replies.
#include <cstdint>
#include <optional>
#include <string>

namespace aslt {

struct NexusModInfo {
  std::optional<std::string> name, summary, author, uploaded_by, version, picture_url;
  std::optional<int64_t> mod_downloads, endorsement_count, updated_timestamp;
};

struct NexusFileInfo {
  // This stays 0 only until the file is read: read_mod_files drops entries without a file_id.
  uint64_t file_id = 0;
  std::optional<std::string> name, version, file_name, category_name;
  std::optional<int64_t> uploaded_timestamp, size_kb;
};

struct RateLimitInfo {
  std::optional<int64_t> hourly_limit, hourly_remaining, daily_limit, daily_remaining;
};

struct ValidateResult {
  bool ok = false;
  std::optional<std::string> username;
  std::optional<int64_t> user_id;
  std::optional<bool> is_premium;
  RateLimitInfo rate_limit;
  std::optional<std::string> error;
};

}  // namespace aslt
