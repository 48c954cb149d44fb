#pragma once
// Native file and folder dialogs. The desktop implementation opens them on the main thread and blocks the calling
// worker until the user answers; never call these from the main thread.
#include <optional>
#include <string>
#include <vector>

namespace aslt {

struct FileFilter {
  std::string name;                     // e.g. "Mod archives"
  std::vector<std::string> extensions;  // without dot, e.g. {"zip", "7z"}
};

// Where a file dialog opens: the desktop's choice (the dialog's own default), or the player's download folder (else
// the home folder), where archives and exported saves usually lie.
enum class StartIn { Default, Downloads };

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  virtual std::optional<std::string> pick_folder(const std::string& title) = 0;
  // Empty when dismissed.
  virtual std::vector<std::string> pick_files(const std::string& title, const std::vector<FileFilter>& filters,
                                              bool multiple, StartIn start) = 0;
  virtual std::optional<std::string> save_file(const std::string& title, const std::string& suggested_name,
                                               const std::vector<FileFilter>& filters) = 0;
};

}  // namespace aslt
