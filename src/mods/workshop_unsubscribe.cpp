/*
 * Runs the helper's unsubscribe mode and turns how the process ended into a Status. outcome_of
 * checks, in this order, a failed start, a timeout, a non-zero exit, and then the UNSUB_OK marker
 * on standard output.
 */
#include "mods/workshop_unsubscribe.h"

#include <string_view>

#include "mods/workshop_id.h"
#include "util/files.h"
#include "util/text.h"
#include "util/utf8.h"

namespace aslt {
namespace {

constexpr std::string_view kErrorPrefix = "UNSUB_ERROR:";

// The reason of the last line that begins with "UNSUB_ERROR:", trimmed: the library's own lines before or after it
// cannot hide it.
std::optional<std::string> last_error_reason(std::string_view err) {
  std::optional<std::string> reason;
  while (!err.empty()) {
    size_t end = err.find('\n');
    std::string_view line = err.substr(0, end);
    err = end == std::string_view::npos ? std::string_view() : err.substr(end + 1);
    // reason is overwritten at each match, so of two UNSUB_ERROR lines the later wins; a line
    // matches only when the prefix is at its very start.
    if (line.starts_with(kErrorPrefix)) reason = trim_unicode(line.substr(kErrorPrefix.size()));
  }
  return reason;
}

std::string exit_code_text(const std::optional<int>& code) {
  // A missing exit code is written "None", a present one for example "Some(1)".
  return code ? "Some(" + std::to_string(*code) + ")" : "None";
}

Status outcome_of(const ProcessResult& run) {
  if (!run.started) return make_error(fill("无法启动退订进程: {}", {run.start_error}));
  if (run.timed_out) return make_error("Timeout waiting for Steam callback");
  std::string out = lossy_utf8(run.out), err = lossy_utf8(run.err);
  // A missing exit code also compares unequal to 0 and fails here; the helper's own reason comes
  // first, and only without one is the whole trimmed error output quoted.
  if (run.exit_code != 0) {
    if (std::optional<std::string> reason = last_error_reason(err)) return make_error(*reason);
    return make_error(fill("退订进程失败 (exit code: {}): {}", {exit_code_text(run.exit_code), trim_unicode(err)}));
  }
  // Exit code 0 alone is not success: standard output must also contain UNSUB_OK.
  if (out.find("UNSUB_OK") != std::string::npos) return {};
  return make_error(fill("退订进程异常: {}", {trim_unicode(out)}));
}

}  // namespace

Status unsubscribe_workshop_item(const std::optional<std::string>& workshop_id, const SteamHelperProgram& helper) {
  if (!workshop_id || !parse_workshop_id(*workshop_id)) return make_error("无效的创意工坊 ID");
  return outcome_of(run_steam_helper(helper, "--steam-unsubscribe", *workshop_id));
}

}  // namespace aslt
