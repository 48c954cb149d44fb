#pragma once
// How nxm:// links reach the running instance: the arguments of the first start (the start-up hook), the arguments
// a second start hands over (single instance), and a list of URLs from a deep-link service. On Linux a link arrives
// as a start argument, so nothing delivers such a list; the handler is there for a service that does.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/command.h"
#include "util/result.h"

namespace aslt {

// What the start did with the scheme's registration: written (or why not), or left to the program that holds it.
struct SchemeClaim {
  Status written;
  std::optional<std::string> held_by;  // that program's command: nothing was written
};

// What the Nexus area lends the shell: the scheme's registration at start, the link dispatcher, and where lines
// are logged.
struct DeepLinks {
  std::function<SchemeClaim()> claim_scheme;
  std::function<void(CommandContext& ctx, const std::string& url)> dispatch;
  std::function<void(const std::string& line)> log;  // one line each; standard error when unset
};

// The text begins with "nxm://", the scheme in any letter case (scheme names are case-insensitive).
bool has_nxm_scheme(std::string_view text);

// The first argument from index `from` on that begins with "nxm://" (has_nxm_scheme).
std::optional<std::string> first_nxm_arg(const std::vector<std::string>& args, size_t from = 1);

// A link, or a piece of one, as log lines and error texts show it: only up to its first "?" (the query carries the
// download key), with control characters written as escapes (printable_text) so that it cannot start a line of its
// own or send the terminal a command.
std::string link_for_log(const std::string& link);

// The start-up hook, once on the main thread: registers the scheme unless another program holds it (either is
// logged, and so is a failure; start-up goes on), then dispatches the first nxm:// argument after the program path.
void setup_deep_link(CommandContext& ctx, const std::vector<std::string>& args, const DeepLinks& links);

// A later start handed over its arguments (program path first) and working folder: the window comes forward and
// the first nxm:// argument, the program path included, is dispatched. The working folder is not used.
void single_instance_handler(CommandContext& ctx, const std::vector<std::string>& args, const std::string& cwd,
                             const DeepLinks& links);

// A deep-link service's new-link event: a JSON array of URL texts. Each URL is logged and, when it is an nxm://
// link, dispatched; a payload that is no such array, or holds a text that is no URL, is dropped without a line.
void on_open_url_handler(CommandContext& ctx, const std::string& payload, const DeepLinks& links);

// A URL text in normal form: blanks and control characters around it dropped, tabs and line breaks inside
// removed, the scheme lower-cased. Nothing when the text has no valid scheme or holds a blank or control character.
std::optional<std::string> normalized_url(const std::string& text);

}  // namespace aslt
