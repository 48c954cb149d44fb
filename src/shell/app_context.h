#pragma once
// The program's fixed application context: identity, the window's options, the deep-link schemes and the page.
#include <string>
#include <vector>

namespace aslt {

struct WindowOptions {
  std::string label = "main";
  std::string start_page = "index.html";
  std::string title;
  int width = 1400, height = 900;
  int min_width = 1000, min_height = 700;
  bool frameless = true;
  bool resizable = true;
  bool centred = true;
};

struct AppContext {
  std::string product_name;
  std::string version;
  std::string identifier;
  WindowOptions window;
  std::vector<std::string> deep_link_schemes;  // {"nxm"}
  std::string start_uri;                       // the page's address on the program's own scheme
};

inline constexpr const char* kAssetScheme = "aslt";
inline constexpr const char* kAssetOrigin = "aslt://localhost";

// True for an address on the program's own origin ("aslt://localhost/..."); false for null.
bool is_own_origin(const char* uri);

// Assembles the context; checks that the page is embedded and decodes.
AppContext build_app_context();

}  // namespace aslt
