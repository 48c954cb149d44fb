// Where the file dialogs that start in the downloads open.
#include "platform/desktop/gtk_dialogs.h"

#include <gtest/gtest.h>

#include "fakes/temp_home.h"
#include "util/files.h"

namespace aslt {
namespace {

// Each case passes the download setting and the home as raw C strings, so null and empty are
// checked apart. The cases expect the download setting only when it names an existing folder; a
// missing path or a file there falls back to home, and with neither given the result is empty.
TEST(DownloadsStartFolder, TheDownloadFolderElseHome) {
  fakes::TempHome home;
  const fs::path downloads = home.home() / "Downloads";
  fs::create_directories(downloads);
  const fs::path file = home.home() / "a file";
  fakes::write_text(file, "x");
  const std::string h = home.home().string();
  struct Case {
    const char* name;
    const char* download_dir;
    const char* home_dir;
    std::string opened;
  };
  // The strings live in named locals because the cases keep only their c_str() pointers, which
  // must stay valid for the whole loop.
  const std::string d = downloads.string(), f = file.string(), gone = (home.home() / "gone").string();
  const Case cases[] = {
      {"a download folder", d.c_str(), h.c_str(), d},
      {"none configured", nullptr, h.c_str(), h},
      {"an empty setting", "", h.c_str(), h},
      {"a missing folder", gone.c_str(), h.c_str(), h},
      {"a file in its place", f.c_str(), h.c_str(), h},
      {"neither", nullptr, nullptr, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(downloads_start_folder(c.download_dir, c.home_dir), c.opened);
  }
}

}  // namespace
}  // namespace aslt
