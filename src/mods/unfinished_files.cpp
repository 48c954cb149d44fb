/*
 * Keeps a JSON array of temporary file paths so that files cut off mid-write are deleted on the
 * next start. An UnfinishedFile adds its path when built and removes it when destroyed;
 * remove_unfinished_files deletes what is still listed. Each read-modify-write of the list holds
 * one process-wide mutex.
 */
#include "mods/unfinished_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <vector>

#include "config/paths.h"
#include "lib/startup.h"
#include "util/files.h"
#include "util/json.h"

namespace aslt {
namespace {

constexpr uint64_t kListLimit = 1 << 20;

std::mutex& list_lock() {
  static std::mutex lock;
  return lock;
}

std::vector<std::string> read_list(const fs::path& list) {
  std::vector<std::string> out;
  std::optional<std::string> text = read_file(list, kListLimit);
  std::optional<json> value = text ? parse_json(*text) : std::nullopt;
  // A list that is unreadable, is not JSON or is not an array reads as empty, and non-string
  // elements are dropped.
  if (!value || !value->is_array()) return out;
  for (const json& v : *value)
    if (v.is_string()) out.push_back(v.get<std::string>());
  return out;
}

void write_list(const fs::path& list, const std::vector<std::string>& files) {
  std::error_code ec;
  // An empty list is stored as no file at all.
  if (files.empty()) {
    fs::remove(list, ec);
    return;
  }
  fs::create_directories(list.parent_path(), ec);
  (void)write_file_atomic(list, dump_pretty(json(files)));
}

// ".<name>.tmp-" and ten lower-case letters or digits: the temporary names of the archive writer.
bool is_writer_temp_name(const std::string& name) {
  const size_t at = name.rfind(".tmp-");
  // Example: .a.tmp-0123456789 has .tmp- at 2 and a length of 17, which is 2 + 15. An index below
  // 2 would leave no name after the leading dot.
  if (name.size() < 2 || name[0] != '.' || at == std::string::npos || at < 2 || name.size() != at + 15) return false;
  return std::all_of(name.begin() + static_cast<long>(at) + 5, name.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'); });
}

}  // namespace

fs::path unfinished_files_list() { return app_data_dir() / "unfinished-files.json"; }

UnfinishedFile::UnfinishedFile(std::optional<fs::path> list, fs::path temp)
    : list_(std::move(list)), temp_(std::move(temp)) {
  if (!list_) return;
  std::lock_guard<std::mutex> g(list_lock());
  std::vector<std::string> files = read_list(*list_);
  files.push_back(path_text(temp_));
  write_list(*list_, files);
}

UnfinishedFile::~UnfinishedFile() {
  if (!list_) return;
  std::lock_guard<std::mutex> g(list_lock());
  std::vector<std::string> files = read_list(*list_);
  // Only the first match is removed, so two objects that note the same path each take out one
  // entry.
  auto it = std::find(files.begin(), files.end(), path_text(temp_));
  if (it != files.end()) files.erase(it);
  write_list(*list_, files);
}

void remove_unfinished_files(const fs::path& list, const std::function<void(const std::string&)>& log) {
  std::lock_guard<std::mutex> g(list_lock());
  for (const std::string& file : read_list(list)) {
    const fs::path path(file);
    struct stat st;
    // lstat does not follow links, so a listed link is skipped and its target is never touched.
    if (!is_writer_temp_name(path.filename().string()) || ::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
      continue;
    if (::unlink(path.c_str()) == 0) log("[mods] recovery: removed the unfinished archive " + debug_quoted(file));
  }
  // The list is emptied even for entries that were skipped or failed to unlink.
  write_list(list, {});
}

}  // namespace aslt
