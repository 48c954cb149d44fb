#pragma once
// Reading the Nexus Mods API's replies into records: pure functions of the reply.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "nexus/records.h"
#include "util/http.h"
#include "util/json.h"

namespace aslt {

// Any JSON value is read; fields of another type count as absent.
NexusModInfo read_mod_info(const json& reply);
std::vector<NexusFileInfo> read_mod_files(const json& reply);
std::optional<NexusFileInfo> latest_main_file(const std::vector<NexusFileInfo>& files);
std::optional<std::string> read_download_link(const json& reply);
// A refusal's own reason for the player ("press the Mod Manager Download button again"): the reply object's
// "message" text with every secret in it (raw or percent-encoded) replaced by "***", control characters escaped,
// cut to 300 characters; nothing when it has none or only blanks.
std::optional<std::string> read_refusal_message(const json& reply, const std::vector<std::string>& secrets);
std::optional<uint64_t> read_md5_search(const json& reply);
// A rate-limit header value: an optional sign and decimal digits that fit a signed 64-bit integer.
std::optional<int64_t> parse_rate_limit_value(const std::string* value);
RateLimitInfo read_rate_limit(const HttpResponse& reply);

}  // namespace aslt
