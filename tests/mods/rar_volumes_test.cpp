// Multi-volume RAR sets by their names, and how the install loop treats the volumes of a drop.
#include "mods/rar_volumes.h"

#include <gtest/gtest.h>

#include <set>

namespace aslt {
namespace {

// A ".partN.rar" name (any case, N at least 1) is volume N, and its first volume keeps the digit
// width and case, so PART003 gives PART001. Any other ".rar" with a stem is volume 1 of the older
// scheme. ".rNN" with two digits is volume NN + 2 (r00 is 2, R11 is 13), and its first volume
// takes ".rar" in the case of the extension's letter.
TEST(RarVolumeName, TellsTheVolumeNumberAndTheFirstVolume) {
  struct Case {
    const char* name;
    std::optional<unsigned> number;  // none: no volume name
    // Left empty for names that are no volume, since it is compared only when a number is
    // expected.
    const char* first = "";
  } cases[] = {
      {"Mod.part1.rar", 1, "Mod.part1.rar"},
      {"Mod.part2.rar", 2, "Mod.part1.rar"},
      {"Mod.part01.rar", 1, "Mod.part01.rar"},
      {"Mod.part12.rar", 12, "Mod.part01.rar"},
      {"My.Mod.PART003.RAR", 3, "My.Mod.PART001.RAR"},
      // The older scheme: any RAR archive may be its first volume.
      {"Mod.rar", 1, "Mod.rar"},
      {"Mod.partx.rar", 1, "Mod.partx.rar"},
      {"Mod.r00", 2, "Mod.rar"},
      {"Mod.R11", 13, "Mod.RAR"},
      {"Mod.part0.rar", std::nullopt},
      {"Mod.zip", std::nullopt},
      {"Mod.r0", std::nullopt},
      {".rar", std::nullopt},
  };
  for (const Case& c : cases) {
    std::optional<RarVolumeName> v = parse_rar_volume_name(c.name);
    ASSERT_EQ(v.has_value(), c.number.has_value()) << c.name;
    if (!v) continue;
    EXPECT_EQ(v->number, *c.number) << c.name;
    EXPECT_EQ(v->first, c.first) << c.name;
  }
}

// plan_path_installs sends a later volume to its first when is_file finds that first volume, and
// marks every further path of the same set as skipped. Skipped steps keep their own path. Only the
// first install of a set is redirected, as part2 in the second case shows. A later volume without
// its first volume, or a path that is no volume, is installed as given.
TEST(PlanPathInstalls, InstallsEachSetOnceFromItsFirstVolume) {
  const std::set<std::string> files{"/d/set.part1.rar", "/d/set.part2.rar",  "/d/set.part3.rar", "/d/old.rar",
                                    "/d/old.r00",       "/e/lone.part2.rar", "/d/plain.rar",     "/d/x.zip"};
  // Paths are normalised only for this lookup, so "/d/./set.part1.rar" is found while the planned
  // step keeps its "./" spelling.
  auto is_file = [&](const fs::path& p) { return files.count(p.lexically_normal().string()) > 0; };
  using Steps = std::vector<std::pair<std::string, bool>>;  // path, skipped
  struct Case {
    const char* name;
    std::vector<std::string> paths;
    Steps steps;
  } cases[] = {
      {"every volume, in order",
       {"/d/set.part1.rar", "/d/set.part2.rar", "/d/set.part3.rar"},
       {{"/d/set.part1.rar", false}, {"/d/set.part2.rar", true}, {"/d/set.part3.rar", true}}},
      {"a later volume first",
       {"/d/set.part3.rar", "/d/set.part1.rar", "/d/set.part2.rar"},
       {{"/d/set.part1.rar", false}, {"/d/set.part1.rar", true}, {"/d/set.part2.rar", true}}},
      {"a later volume alone, its first beside it", {"/d/./set.part2.rar"}, {{"/d/./set.part1.rar", false}}},
      {"a later volume alone without its first", {"/e/lone.part2.rar"}, {{"/e/lone.part2.rar", false}}},
      {"the older scheme", {"/d/old.r00", "/d/old.rar"}, {{"/d/old.rar", false}, {"/d/old.rar", true}}},
      {"other paths",
       {"/d/x.zip", "/d/folder.part2.rar", "/d/plain.rar"},
       {{"/d/x.zip", false}, {"/d/folder.part2.rar", false}, {"/d/plain.rar", false}}},
  };
  for (const Case& c : cases) {
    Steps steps;
    for (const PathInstall& p : plan_path_installs(c.paths, is_file)) steps.emplace_back(p.path, p.skip);
    EXPECT_EQ(steps, c.steps) << c.name;
  }
}

}  // namespace
}  // namespace aslt
