#pragma once
// Fakes of the platform services for tests: they record what was asked and answer what the test set up.
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "lib/command.h"
#include "platform/dialogs.h"
#include "platform/opener.h"
#include "platform/platform.h"

namespace aslt::fakes {

class FakeDialogs : public Dialogs {
 public:
  std::optional<std::string> folder_answer;
  std::vector<std::string> files_answer;
  std::optional<std::string> save_answer;
  std::vector<std::string> titles;  // titles of the dialogs opened, in order

  std::optional<std::string> pick_folder(const std::string& title) override;
  std::vector<std::string> pick_files(const std::string& title, const std::vector<FileFilter>& filters,
                                      bool multiple, StartIn start) override;
  std::optional<std::string> save_file(const std::string& title, const std::string& suggested_name,
                                       const std::vector<FileFilter>& filters) override;
  std::vector<FileFilter> last_filters;
  bool last_multiple = false;
  std::optional<StartIn> last_start;
  std::string last_suggested_name;

 private:
  std::mutex lock_;
};

class FakeOpener : public Opener {
 public:
  std::vector<std::string> opened;  // URIs handed to the default handler
  std::vector<std::string> shown;   // paths shown in the file manager
  std::optional<std::string> fail_with;

  Status open_uri(const std::string& uri) override;
  Status show_item(const std::string& path) override;
};

class FakeEvents : public EventSink {
 public:
  struct Sent {
    std::string event;
    ojson payload;
  };
  void emit(const std::string& event, const ojson& payload) override;
  std::vector<Sent> sent();
  void clear();

 private:
  std::mutex lock_;
  std::vector<Sent> sent_;
};

class FakeWindow : public WindowHandle {
 public:
  int minimized = 0, maximize_toggles = 0, closed = 0, focused = 0;
  void minimize() override { ++minimized; }
  void toggle_maximize() override { ++maximize_toggles; }
  void close() override { ++closed; }
  void show_and_focus() override { ++focused; }
};

}  // namespace aslt::fakes
