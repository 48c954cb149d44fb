// The Workshop folders found through Steam once per process, joined with the game's own: each folder scanned once.
// One test only: the process-wide list is taken from the first scan's home folder.
#include <gtest/gtest.h>

#include "fakes/steam_fixture.h"
#include "mods/folders.h"
#include "mods/scan.h"

namespace aslt {
namespace {

namespace fs = std::filesystem;

TEST(WorkshopFolders, SteamLibrariesAddTheirItemsAndAFolderReachedTwiceCountsOnce) {
  fakes::SteamFixture fx;
  fx.workshop_item(fx.workshop, "111", "near", "Near");          // also reached through ~/.steam/steam
  fx.workshop_item(fx.other_workshop, "222", "far", "Far");      // only through libraryfolders.vdf

  std::vector<ModInfo> mods = scan_mods(fx.game_path());
  std::vector<std::string> keys;
  for (const ModInfo& m : mods) keys.push_back(m.instance_key);
  EXPECT_EQ(keys, (std::vector<std::string>{(fx.other_workshop / "222").string(), (fx.workshop / "111").string()}));

  // Found once: a library added later is not seen by this process.
  fakes::SteamFixture later;  // its home is now HOME
  fx.workshop_item(later.other_workshop, "333", "later", "Later");
  EXPECT_EQ(workshop_content_dirs().size(), 2u);
  EXPECT_EQ(scan_mods(fx.game_path()).size(), 2u);
}

}  // namespace
}  // namespace aslt
