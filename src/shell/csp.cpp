/*
 * Builds the page's Content-Security-Policy text and the style nonce that goes with it.
 * content_security_policy joins fixed directives with the caller's script digests and the nonce.
 * make_style_nonce draws 16 random bytes and Base64-encodes them, and with_style_nonce writes that
 * nonce over every placeholder in the page. The same nonce has to be passed to both the policy and
 * the page, or the page's nonce-tagged styles are refused.
 */
#include "shell/csp.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include "translate/translate.h"
#include "util/fault.h"

namespace aslt {
namespace {

// Remote hosts the page may load fonts and images from or connect to (all https).
constexpr const char* kFontStyleHost = "https://fonts.googleapis.com";
constexpr const char* kFontFileHost = "https://fonts.gstatic.com";
constexpr const char* kNexusImageCdn = "https://staticdelivery.nexusmods.com";
constexpr const char* kNexusSubdomains = "https://*.nexusmods.com";
constexpr const char* kSteamUserContent = "https://steamuserimages-a.akamaihd.net";
constexpr const char* kSteamUserImageCdn = "https://images.steamusercontent.com";
constexpr const char* kNexusApiHost = "https://api.nexusmods.com";
constexpr const char* kNexusSearchHost = "https://api-router.nexusmods.com";

}  // namespace

std::string content_security_policy(const std::vector<std::string>& script_digests, const std::string& style_nonce) {
  std::string script_src = "script-src 'self' 'unsafe-inline'";
  for (const auto& d : script_digests) script_src += " " + d;
  std::string p;
  p += "default-src 'self'; ";
  p += script_src + "; ";
  p += std::string("style-src 'self' 'unsafe-inline' ") + kFontStyleHost + " 'nonce-" + style_nonce + "'; ";
  p += std::string("font-src 'self' ") + kFontFileHost + "; ";
  p += std::string("img-src 'self' data: ") + kNexusImageCdn + " " + kNexusSubdomains + " " + kSteamUserContent +
       " " + kSteamUserImageCdn + "; ";
  // connect-src is the last directive, so it gets no trailing "; ".
  p += std::string("connect-src 'self' ") + kTranslateBase + " " + kNexusApiHost + " " + kNexusSearchHost + " " +
       kNexusSubdomains;
  return p;
}

std::string make_style_nonce() {
  unsigned char raw[16];
  if (RAND_bytes(raw, sizeof raw) != 1) internal_fault("no random bytes for the style nonce");
  unsigned char b64[32];
  // 16 bytes give 24 Base64 characters, the last two being "=" padding, plus the NUL that
  // EVP_EncodeBlock writes; 25 bytes fit the 32-byte buffer, and n leaves out the NUL.
  int n = EVP_EncodeBlock(b64, raw, sizeof raw);
  return std::string(reinterpret_cast<char*>(b64), static_cast<size_t>(n));
}

std::string with_style_nonce(const std::string& html, const std::string& nonce) {
  std::string out = html;
  const std::string placeholder = kStyleNoncePlaceholder;
  // The next search starts after the nonce just written, so text inside a nonce is never replaced
  // again.
  for (size_t pos = out.find(placeholder); pos != std::string::npos; pos = out.find(placeholder, pos + nonce.size()))
    out.replace(pos, placeholder.size(), nonce);
  return out;
}

}  // namespace aslt
