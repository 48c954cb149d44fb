#pragma once
// The page's Content-Security-Policy and the per-serve style nonce.
#include <string>
#include <vector>

namespace aslt {

// The policy line for index.html: the fixed directives, the digests of its inline scripts added to script-src and
// the nonce added to style-src.
std::string content_security_policy(const std::vector<std::string>& script_digests, const std::string& style_nonce);

// A fresh random nonce (base64 of 16 random bytes).
std::string make_style_nonce();

// The page with its nonce placeholder replaced by the nonce.
std::string with_style_nonce(const std::string& html, const std::string& nonce);

inline constexpr const char* kStyleNoncePlaceholder = "__ASLT_STYLE_NONCE__";

}  // namespace aslt
