/*
 * Checks the embedded asset table and the content security policy built from it. Each key in
 * kAssetEntries must yield non-empty bytes through asset_bytes. The SHA-256 digests recorded for
 * the page must equal those recomputed from its inline scripts, and the policy built from them
 * must carry those digests and the given nonce. The page must also hold a style-nonce placeholder,
 * which with_style_nonce replaces by a freshly made nonce on each serve.
 */
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <set>

#include "shell/asset_table.h"
#include "shell/csp.h"

namespace aslt {
namespace {

// Builds a CSP source expression for a script body. The 32-byte digest base64-encodes to 44
// characters plus a terminator, which fits the 64-byte buffer, and is then wrapped as
// 'sha256-...'.
std::string sha256_source(const std::string& s) {
  unsigned char md[32];
  unsigned int len = 0;
  EVP_Digest(s.data(), s.size(), md, &len, EVP_sha256(), nullptr);
  unsigned char b64[64];
  int n = EVP_EncodeBlock(b64, md, static_cast<int>(len));
  return "'sha256-" + std::string(reinterpret_cast<char*>(b64), static_cast<size_t>(n)) + "'";
}

TEST(Assets, EveryEntryDecodesUnderItsKey) {
  const std::vector<std::string> keys = {"/renderer.js.LICENSE.txt", "/output.css", "/renderer.js", "/index.html"};
  // The expected keys follow the table's own order, and checking the count first keeps the loop
  // from indexing past either list.
  ASSERT_EQ(kAssetCount, keys.size());
  for (size_t i = 0; i < kAssetCount; ++i) {
    EXPECT_EQ(kAssetEntries[i].key, keys[i]);
    auto bytes = asset_bytes(keys[i]);
    ASSERT_TRUE(bytes) << keys[i];
    EXPECT_FALSE(bytes->empty()) << keys[i];
  }
  // A key that is not in the table yields no value, and a script asset has no recorded digests.
  EXPECT_FALSE(asset_bytes("/missing.js"));
  EXPECT_TRUE(asset_script_digests("/renderer.js").empty());
}

TEST(Assets, DigestsCoverEveryInlineScriptOfTheServedPage) {
  std::string html = *asset_bytes("/index.html");
  std::set<std::string> expected;
  // Only script tags without a src= attribute are inline, and their body between '>' and
  // '</script>' is hashed. Resuming at close keeps the scan from rereading that body.
  for (size_t pos = 0; (pos = html.find("<script", pos)) != std::string::npos;) {
    size_t open_end = html.find('>', pos);
    size_t close = html.find("</script>", open_end);
    ASSERT_NE(close, std::string::npos);
    if (html.substr(pos, open_end - pos).find(" src=") == std::string::npos)
      expected.insert(sha256_source(html.substr(open_end + 1, close - open_end - 1)));
    pos = close;
  }
  auto digests = asset_script_digests("/index.html");
  // Two empty sets would compare equal, so at least one inline script is required.
  EXPECT_FALSE(expected.empty());
  EXPECT_EQ(std::set<std::string>(digests.begin(), digests.end()), expected);

  std::string policy = content_security_policy(digests, "NONCE1");
  for (const auto& d : digests) EXPECT_NE(policy.find("script-src 'self' 'unsafe-inline'"), std::string::npos) << d;
  for (const auto& d : digests) EXPECT_NE(policy.find(d), std::string::npos);
  EXPECT_NE(policy.find("'nonce-NONCE1'"), std::string::npos);
  // rfind at position 0 tests a prefix: the policy must start with default-src and then
  // script-src.
  EXPECT_EQ(policy.rfind("default-src 'self'; script-src", 0), 0u);
}

TEST(Assets, EachServeGetsAFreshNonceInPlaceOfThePlaceholder) {
  std::string html = *asset_bytes("/index.html");
  ASSERT_NE(html.find(kStyleNoncePlaceholder), std::string::npos);
  std::string a = make_style_nonce(), b = make_style_nonce();
  EXPECT_NE(a, b);
  EXPECT_GE(a.size(), 22u);
  std::string served = with_style_nonce(html, a);
  EXPECT_EQ(served.find(kStyleNoncePlaceholder), std::string::npos);
  EXPECT_NE(served.find("nonce=\"" + a + "\""), std::string::npos);
}

}  // namespace
}  // namespace aslt
