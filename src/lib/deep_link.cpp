#include "lib/deep_link.h"

#include <cstdio>

#include "lib/main_window.h"
#include "lib/startup.h"
#include "util/json.h"
#include "util/text.h"
#include "util/utf8.h"

namespace aslt {
namespace {

void log_line(const DeepLinks& links, const std::string& line) {
  if (links.log) {
    links.log(line);
  } else {
    // Without a log function the line goes to standard error through printable_text, so control
    // characters in it are escaped.
    std::fprintf(stderr, "%s\n", printable_text(line).c_str());
  }
}

void dispatch(CommandContext& ctx, const DeepLinks& links, const std::string& url) {
  if (links.dispatch) links.dispatch(ctx, url);
}

// Follows the URL scheme grammar: the first character must be a letter, and later ones may be
// letters, digits, plus, minus or dot.
bool is_scheme_char(char c, bool first) {
  bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  if (first) return alpha;
  return alpha || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

}  // namespace

bool has_nxm_scheme(std::string_view text) {
  constexpr std::string_view kScheme = "nxm://";
  return text.size() >= kScheme.size() && ascii_lower(text.substr(0, kScheme.size())) == kScheme;
}

std::optional<std::string> first_nxm_arg(const std::vector<std::string>& args, size_t from) {
  for (size_t i = from; i < args.size(); ++i)
    if (has_nxm_scheme(args[i])) return args[i];
  return std::nullopt;
}

std::string link_for_log(const std::string& link) {
  // When there is no "?", find returns npos and substr keeps the whole link.
  return printable_text(std::string_view(link).substr(0, link.find('?')));
}

void setup_deep_link(CommandContext& ctx, const std::vector<std::string>& args, const DeepLinks& links) {
  // Without a claim function the outcome is a failed write with no holder, which logs the
  // "register FAILED" line.
  SchemeClaim claim = links.claim_scheme ? links.claim_scheme() : SchemeClaim{make_error("no registration"), {}};
  if (claim.held_by) {
    log_line(links, "[deep-link] nxm:// is held by another program (" + *claim.held_by + "); left as it is");
  } else if (claim.written.ok()) {
    log_line(links, "[deep-link] nxm:// registered to current exe");
  } else {
    log_line(links, "[deep-link] nxm:// register FAILED: " + claim.written.error());
  }
  // Nothing to subscribe to: no deep-link service delivers links here; they come as start arguments.
  if (std::optional<std::string> url = first_nxm_arg(args)) {
    log_line(links, "[deep-link] cold-start argv contained: " + link_for_log(*url));
    dispatch(ctx, links, *url);
  }
}

void single_instance_handler(CommandContext& ctx, const std::vector<std::string>& args, const std::string&,
                             const DeepLinks& links) {
  log_line(links, "[single-instance] argv: " + debug_arg_list(args));
  if (WindowHandle* window = main_window(ctx)) window->show_and_focus();
  if (std::optional<std::string> url = first_nxm_arg(args, 0)) {
    log_line(links, "[single-instance] forwarding nxm url: " + link_for_log(*url));
    dispatch(ctx, links, *url);
  }
}

std::optional<std::string> normalized_url(const std::string& text) {
  size_t a = 0, b = text.size();
  // Bytes up to 0x20 count as blank or control. The unsigned cast keeps bytes of 0x80 and above,
  // as in UTF-8 sequences, from reading as negative and being trimmed.
  auto c0_or_space = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
  while (a < b && c0_or_space(text[a])) ++a;
  while (b > a && c0_or_space(text[b - 1])) --b;
  std::string out;
  for (size_t i = a; i < b; ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\t' || c == '\n' || c == '\r') continue;
    if (c <= 0x20 || c == 0x7F) return std::nullopt;
    out.push_back(static_cast<char>(c));
  }
  size_t colon = out.find(':');
  // A text with no colon, or one that starts with a colon, has no scheme.
  if (colon == std::string::npos || colon == 0) return std::nullopt;
  for (size_t i = 0; i < colon; ++i) {
    if (!is_scheme_char(out[i], i == 0)) return std::nullopt;
    out[i] = ascii_lower(out[i]);
  }
  return out;
}

void on_open_url_handler(CommandContext& ctx, const std::string& payload, const DeepLinks& links) {
  std::optional<json> list = parse_json(payload);
  if (!list || !list->is_array()) return;
  std::vector<std::string> urls;
  for (const json& item : *list) {
    // One bad element drops the whole payload before anything is logged or dispatched, because all
    // URLs are collected first and only then handled.
    if (!item.is_string()) return;
    std::optional<std::string> url = normalized_url(item.get<std::string>());
    if (!url) return;
    urls.push_back(std::move(*url));
  }
  for (const std::string& url : urls) {
    log_line(links, "[deep-link] on_open_url received: " + link_for_log(url));
    if (has_nxm_scheme(url)) dispatch(ctx, links, url);
  }
}

}  // namespace aslt
