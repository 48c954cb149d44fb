#include "platform/opener.h"

namespace aslt {

namespace {

// The bytes a file:// path carries as they are; every other byte is percent-encoded.
bool plain_in_file_uri(unsigned char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  switch (c) {
    case '!': case '$': case '&': case '\'': case '(': case ')': case '*': case '+': case ',': case '-':
    case '.': case '/': case ':': case '=': case '@': case '_': case '~':
      return true;
    default:
      return false;
  }
}

}  // namespace

std::string file_uri(const std::filesystem::path& path) {
  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  if (ec) absolute = path;
  // If absolute fails, the path is kept as given, and a path that is still relative yields an
  // empty string.
  if (!absolute.is_absolute()) return "";
  static const char hex[] = "0123456789ABCDEF";
  std::string out = "file://";
  // Bytes are encoded one by one, so a space gives "%20" and the UTF-8 bytes 0xC3 0xA9 give
  // "%C3%A9".
  for (unsigned char c : absolute.native()) {
    if (plain_in_file_uri(c)) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 0xF]);
    }
  }
  return out;
}

}  // namespace aslt
