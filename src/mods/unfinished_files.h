#pragma once
// Temporary files that the program writes outside its own folders, beside a file the player chose (a mods
// backup's archive before it takes its name): each is noted in a small list while it is written, so that the next
// start deletes it should this run be cut.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace aslt {

namespace fs = std::filesystem;

// The list in the program's data folder.
fs::path unfinished_files_list();

// Notes `temp` in the list for as long as the object lives; without a list, nothing is noted.
class UnfinishedFile {
 public:
  UnfinishedFile(std::optional<fs::path> list, fs::path temp);
  ~UnfinishedFile();
  UnfinishedFile(const UnfinishedFile&) = delete;
  UnfinishedFile& operator=(const UnfinishedFile&) = delete;

 private:
  std::optional<fs::path> list_;
  fs::path temp_;
};

// Deletes every file the list names that is still there, and empties the list. Only a regular file whose name has
// the form of the program's temporary names (".<name>.tmp-<ten letters or digits>") is deleted.
void remove_unfinished_files(const fs::path& list, const std::function<void(const std::string&)>& log);

}  // namespace aslt
