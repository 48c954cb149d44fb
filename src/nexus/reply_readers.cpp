/*
 * Reads the API's JSON replies and headers into the records. A member is taken only when it has
 * the expected type; otherwise the field is left unset. The file also picks the newest file from a
 * list, pulls the first download link or MD5 match, masks secrets out of a refusal's message, and
 * parses the quota header values used by read_rate_limit and by the retry timing.
 */
#include "nexus/reply_readers.h"

#include <algorithm>

#include "util/json_fields.h"
#include "util/utf8.h"

namespace aslt {

NexusModInfo read_mod_info(const json& reply) {
  NexusModInfo info;
  auto text = [&](const char* key) { return json_member(reply, key, json_text<json>); };
  auto i64 = [&](const char* key) { return json_member(reply, key, json_i64<json>); };
  info.name = text("name");
  info.summary = text("summary");
  info.author = text("author");
  info.uploaded_by = text("uploaded_by");
  info.version = text("version");
  info.picture_url = text("picture_url");
  info.mod_downloads = i64("mod_downloads");
  info.endorsement_count = i64("endorsement_count");
  info.updated_timestamp = i64("updated_timestamp");
  return info;
}

std::vector<NexusFileInfo> read_mod_files(const json& reply) {
  std::vector<NexusFileInfo> files;
  // A reply that is not an object, or that has no files array, gives an empty list.
  if (!reply.is_object()) return files;
  auto list = reply.find("files");
  if (list == reply.end() || !list->is_array()) return files;
  for (const json& entry : *list) {
    std::optional<uint64_t> id = json_member(entry, "file_id", json_u64<json>);
    // An entry without a readable file_id is dropped, so every file in the list has an id.
    if (!id) continue;
    NexusFileInfo f;
    f.file_id = *id;
    f.name = json_member(entry, "name", json_text<json>);
    f.version = json_member(entry, "version", json_text<json>);
    f.file_name = json_member(entry, "file_name", json_text<json>);
    f.category_name = json_member(entry, "category_name", json_text<json>);
    f.uploaded_timestamp = json_member(entry, "uploaded_timestamp", json_i64<json>);
    f.size_kb = json_member(entry, "size_kb", json_i64<json>);
    files.push_back(std::move(f));
  }
  return files;
}

std::optional<NexusFileInfo> latest_main_file(const std::vector<NexusFileInfo>& files) {
  std::vector<NexusFileInfo> sorted = files;
  // Sorts newest upload first. A missing timestamp counts as 0 and so sorts last. stable_sort
  // keeps the reply's order among equal times, so the first listed of the newest files is
  // returned.
  std::stable_sort(sorted.begin(), sorted.end(), [](const NexusFileInfo& a, const NexusFileInfo& b) {
    return a.uploaded_timestamp.value_or(0) > b.uploaded_timestamp.value_or(0);
  });
  if (sorted.empty()) return std::nullopt;
  return sorted.front();
}

std::optional<std::string> read_download_link(const json& reply) {
  // Only the first element of the array is used.
  if (!reply.is_array() || reply.empty()) return std::nullopt;
  return json_member(reply.front(), "URI", json_text<json>);
}

std::optional<std::string> read_refusal_message(const json& reply, const std::vector<std::string>& secrets) {
  constexpr size_t kMaxChars = 300;
  std::optional<std::string> message = json_member(reply, "message", json_text<json>);
  if (!message) return std::nullopt;
  std::string text = trim_unicode(*message);
  for (const std::string& secret : secrets) {
    // An empty secret is skipped, because find would match it at every position and the loop would
    // never end.
    if (secret.empty()) continue;
    for (const std::string& form : {secret, percent_encode(secret)}) {
      // The search resumes after the inserted "***", so a secret that itself contains "***" is
      // never found again inside its own mask.
      for (size_t at = text.find(form); at != std::string::npos; at = text.find(form, at + 3))
        text.replace(at, form.size(), "***");
    }
  }
  // Masking happens before the 300-character cut, so the cut cannot leave part of a secret
  // unmasked.
  text = take_chars(printable_text(text), kMaxChars);
  if (text.empty()) return std::nullopt;
  return text;
}

std::optional<uint64_t> read_md5_search(const json& reply) {
  if (!reply.is_array() || reply.empty() || !reply.front().is_object()) return std::nullopt;
  auto mod = reply.front().find("mod");
  if (mod == reply.front().end()) return std::nullopt;
  return json_member(*mod, "mod_id", json_u64<json>);
}

std::optional<int64_t> parse_rate_limit_value(const std::string* value) {
  if (value == nullptr) return std::nullopt;
  std::string_view s = *value;
  for (char c : s)
    if (c < 0x21 || c > 0x7E) return std::nullopt;
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return std::nullopt;
  // Accumulate as a negative number so that INT64_MIN fits.
  int64_t n = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    int digit = c - '0';
    // This check keeps n*10 - digit at or above INT64_MIN. "-9223372036854775808" fits exactly.
    // "9223372036854775808" reaches INT64_MIN here too, but is refused below because it cannot be
    // negated.
    if (n < (INT64_MIN + digit) / 10) return std::nullopt;
    n = n * 10 - digit;
  }
  if (!negative) {
    if (n == INT64_MIN) return std::nullopt;
    n = -n;
  }
  return n;
}

RateLimitInfo read_rate_limit(const HttpResponse& reply) {
  RateLimitInfo info;
  info.hourly_limit = parse_rate_limit_value(reply.header("x-rl-hourly-limit"));
  info.hourly_remaining = parse_rate_limit_value(reply.header("x-rl-hourly-remaining"));
  info.daily_limit = parse_rate_limit_value(reply.header("x-rl-daily-limit"));
  info.daily_remaining = parse_rate_limit_value(reply.header("x-rl-daily-remaining"));
  return info;
}

}  // namespace aslt
