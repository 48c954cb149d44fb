/*
 * Asks the Steam helper for a Workshop item's details and turns them into the reply the page
 * reads. fetch_workshop_details runs the query, and details_from_helper_output picks the details
 * out of its output. workshop_details_json writes them, with null for each missing field.
 */
#include "mods/workshop_details.h"

#include "util/files.h"
#include "util/json_fields.h"
#include "util/utf8.h"

namespace aslt {

ojson workshop_details_json(const std::optional<WorkshopDetails>& details) {
  if (!details) return nullptr;
  ojson reply = ojson::object();
  reply["preview_url"] = or_null(details->preview_url);
  reply["title"] = or_null(details->title);
  reply["description"] = or_null(details->description);
  return reply;
}

std::optional<WorkshopDetails> details_from_helper_output(std::string_view output) {
  while (!output.empty()) {
    size_t end = output.find('\n');
    std::string line = trim_unicode(output.substr(0, end));
    output = end == std::string_view::npos ? std::string_view() : output.substr(end + 1);
    // Lines that do not start with '{' after trimming, such as other output of the helper, are
    // skipped; so is an object line that does not parse, and the search goes on.
    if (line.empty() || line.front() != '{') continue;
    std::optional<json> value = parse_json(line);
    if (!value || !value->is_object()) continue;
    auto text = [&](const char* key) { return json_member(*value, key, json_text<json>); };
    return WorkshopDetails{text("preview_url"), text("title"), text("description")};
  }
  return std::nullopt;
}

std::optional<WorkshopDetails> fetch_workshop_details(const std::string& workshop_id,
                                                      const SteamHelperProgram& helper) {
  ProcessResult run = run_steam_helper(helper, "--steam-query-ugc", workshop_id);
  if (!run.started || run.exit_code != 0) return std::nullopt;
  return details_from_helper_output(lossy_utf8(run.out));
}

}  // namespace aslt
