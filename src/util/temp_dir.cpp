/*
 * Creates uniquely named temporary folders with mkdtemp; TempDir holds one after a successful
 * create and removes it, contents included, when destroyed.
 */
#include "util/temp_dir.h"

#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace aslt {

namespace fs = std::filesystem;

fs::path system_temp_dir() {
  std::error_code ec;
  fs::path base = fs::temp_directory_path(ec);
  return ec ? fs::path("/tmp") : base;
}

Result<fs::path> make_temp_dir(const fs::path& parent, std::string_view prefix) {
  std::string pattern = (parent / (std::string(prefix) + "XXXXXX")).string();
  // mkdtemp replaces the trailing XXXXXX in place, so it needs a writable, NUL-terminated copy of
  // the pattern.
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (::mkdtemp(buf.data()) == nullptr) return make_error(std::error_code(errno, std::generic_category()).message());
  return fs::path(buf.data());
}

TempDir::~TempDir() {
  // An empty path means no folder was made; removal errors are ignored here.
  if (path_.empty()) return;
  std::error_code ec;
  fs::remove_all(path_, ec);
}

Status TempDir::create(const fs::path& parent, std::string_view prefix) {
  Result<fs::path> made = make_temp_dir(parent, prefix);
  if (!made) return made;
  path_ = std::move(made).value();
  return {};
}

}  // namespace aslt
