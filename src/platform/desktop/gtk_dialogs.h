#pragma once
#include <gtk/gtk.h>

#include "platform/dialogs.h"

namespace aslt {

// The folder a dialog that starts in the downloads opens in: the download folder when it is a folder, else home.
std::string downloads_start_folder(const char* download_dir, const char* home_dir);

// GtkFileChooserNative dialogs, opened on the main thread; the asking worker waits for the answer.
class GtkDialogs : public Dialogs {
 public:
  explicit GtkDialogs(GtkWindow** parent) : parent_(parent) {}
  std::optional<std::string> pick_folder(const std::string& title) override;
  std::vector<std::string> pick_files(const std::string& title, const std::vector<FileFilter>& filters,
                                      bool multiple, StartIn start) override;
  std::optional<std::string> save_file(const std::string& title, const std::string& suggested_name,
                                       const std::vector<FileFilter>& filters) override;

 private:
  GtkWindow** parent_;
};

}  // namespace aslt
