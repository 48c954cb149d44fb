/*
 * Tests addresses against the program's own origin and assembles the fixed application context,
 * ending the process when the embedded page cannot be decoded.
 */
#include "shell/app_context.h"

#include <string_view>

#include "lib/version.h"
#include "shell/asset_table.h"
#include "util/fault.h"

namespace aslt {

bool is_own_origin(const char* uri) {
  return uri && std::string_view(uri).starts_with(std::string(kAssetOrigin) + "/");
}

AppContext build_app_context() {
  AppContext c;
  c.product_name = version::kProductName;
  c.version = version::kVersion;
  c.identifier = version::kIdentifier;
  c.window.title = c.product_name;
  c.deep_link_schemes = {"nxm"};
  c.start_uri = std::string(kAssetOrigin) + "/";
  if (!asset_bytes("/index.html")) internal_fault("the embedded page is missing or broken");
  return c;
}

}  // namespace aslt
