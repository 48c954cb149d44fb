#pragma once
// Test helpers for file trees: a temporary root, file writing, whole-tree listings, running the real archive tools
// and writing archives with arbitrary (also hostile) entry names through libarchive.
#include <filesystem>
#include <string>
#include <vector>

#include "fakes/temp_home.h"

namespace aslt::testing {

namespace fs = std::filesystem;
using fakes::write_text;

// A fresh folder under the system's temporary folder, removed with its content at the end.
class TempRoot {
 public:
  TempRoot();
  ~TempRoot();
  TempRoot(const TempRoot&) = delete;
  TempRoot& operator=(const TempRoot&) = delete;
  const fs::path& path() const { return path_; }
  fs::path operator/(const std::string& rel) const { return path_ / rel; }

 private:
  fs::path path_;
};

// The whole file (empty when unreadable).
std::string read_text(const fs::path& path);

// Every entry below root, sorted: folders as "rel/path/", links as "rel/path -> target", regular files as
// listed_file(rel, content) gives them, so that a listing tells files of other content apart. Links are not
// followed. Names under `skip` (a path relative to root) are left out.
std::vector<std::string> tree_listing(const fs::path& root, const std::string& skip = "");

// A regular file's line in a tree listing: "rel/path (<size> bytes, <digest>)", the digest being the first
// twelve hex digits of the content's SHA-256.
std::string listed_file(const std::string& rel, const std::string& content);

// Runs a program (searched in PATH) with its arguments in the given folder; its output is dropped. Returns the
// exit code, or -1 when it could not be started.
int run_tool(const std::vector<std::string>& argv, const fs::path& cwd);

// The 7-Zip command of this system ("7zz" or "7z"); empty when there is none.
std::string seven_zip_tool();

// The UTF-8 text in another charset (an ICU converter name such as "Shift_JIS" or "ibm-866"), for names written
// by tools that store their system's code page.
std::string encoded_in(const std::string& utf8, const char* charset);

// One entry for write_archive.
struct ArchiveEntry {
  enum Kind { File, Dir, Symlink } kind = File;
  std::string name;
  std::string content;  // the data of a file, the target of a link
};

// Writes an archive with exactly these entry names ("zip" or "7z" format), no name checks at all.
void write_archive(const fs::path& path, const std::string& format, const std::vector<ArchiveEntry>& entries);

}  // namespace aslt::testing
