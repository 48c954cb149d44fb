#pragma once
// Temporary folders, made by mkdtemp: a fresh name that nobody else can have taken, mode 0700.
#include <filesystem>
#include <string_view>

#include "util/result.h"

namespace aslt {

// The system's temporary folder ($TMPDIR when set, else /tmp).
std::filesystem::path system_temp_dir();

// The names the program gives its temporary files and folders beside a player's files all begin with this, so
// that a scan, a backup or an export can leave them out and the next start can find them.
inline constexpr std::string_view kTemporaryPrefix = ".asltmm-";
inline bool is_temporary_name(std::string_view name) { return name.starts_with(kTemporaryPrefix); }

// A new folder "<parent>/<prefix>XXXXXX"; the error is the system's.
Result<std::filesystem::path> make_temp_dir(const std::filesystem::path& parent, std::string_view prefix);

// A temporary folder that is removed with everything in it when this goes out of scope.
class TempDir {
 public:
  TempDir() = default;
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir();

  // Makes the folder as make_temp_dir does.
  Status create(const std::filesystem::path& parent, std::string_view prefix);
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace aslt
