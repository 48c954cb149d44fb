#include "pagedata/page_data.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "config/paths.h"
#include "util/files.h"
#include "util/json_file.h"

namespace aslt {

namespace {

std::filesystem::path page_data_file(const char* name) {
  fs::path dir = app_data_dir();
  std::error_code ec;
  fs::create_directories(dir, ec);  // a failure shows when the file is written
  return dir / name;
}

}  // namespace

std::filesystem::path profiles_path() { return page_data_file("profiles.json"); }
std::filesystem::path translations_path() { return page_data_file("translations.json"); }

ojson load_page_data(const std::filesystem::path& path) {
  std::optional<json> value = read_json_file(path, kPageDataSizeLimit);
  return value ? ojson(*value) : ojson::object();
}

Status save_page_data(const std::filesystem::path& path, const json& value) {
  // What the next load would refuse is not written: it would come back as {} and the collection would be lost.
  if (!json_depth_within(value, kMaxJsonDepth))
    return make_error("JSON nested deeper than " + std::to_string(kMaxJsonDepth) + " levels");
  std::string text = dump_pretty(value);
  if (text.size() > kPageDataSizeLimit) return make_error(std::strerror(EFBIG));
  // The rename of an atomic write would replace a file the user made read-only; honour the file's own mode.
  if (path_exists(path) && ::access(path.c_str(), W_OK) != 0) return make_error(std::strerror(errno));
  return write_file_atomic(path, text);
}

}  // namespace aslt
