// Covers: the data URL, the scan's cover step, and mods_set_cover / mods_clear_cover as the page calls them, with a
// fake dialog.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>

#include "fakes/call_command.h"
#include "fakes/fake_platform.h"
#include "fakes/steam_fixture.h"
#include "fakes/temp_tree.h"
#include "mods/cover.h"
#include "mods/scan.h"
#include "util/files.h"

namespace aslt {
namespace {

namespace fs = std::filesystem;
using fakes::read_text;
using fakes::write_text;
using testing::tree_listing;

// Builds the expected URL for PNG bytes; the base64 test below checks the encoding itself, so the
// other tests only check which file and which bytes were chosen.
std::string png_url(const std::string& bytes) { return cover_data_url("image/png", bytes); }

// Covers every padding case. For "abcd", the three bytes "abc" give YWJj and the one byte left
// gives two characters plus "==". For "abcde", the two bytes left give three characters plus one
// "=". Empty input leaves only the prefix.
TEST(CoverDataUrl, StandardBase64WithPadding) {
  struct Case {
    std::string bytes;
    std::string encoded;
  };
  // The four zero bytes are built with an explicit length, because a std::string made from a plain
  // char pointer stops at the first NUL. The three high bytes are chosen so that the expected text
  // uses both "+" and "/".
  const Case cases[] = {
      {"", ""},
      {"abc", "YWJj"},  // three bytes: four characters, no padding
      {"abcd", "YWJjZA=="},
      {"abcde", "YWJjZGU="},
      {"\xfb\xff\xbf", "+/+/"},
      {std::string("\0\0\0\0", 4), "AAAAAA=="},
  };
  for (const Case& c : cases) EXPECT_EQ(png_url(c.bytes), "data:image/png;base64," + c.encoded);

  // Only these five lower-case extensions, given without a dot, map to a media type, and jpg and
  // jpeg share one. Matching is case-sensitive, so "PNG" gets nothing, just like an unknown or
  // empty extension.
  const std::pair<const char*, std::optional<std::string_view>> types[] = {
      {"png", "image/png"}, {"jpg", "image/jpeg"}, {"jpeg", "image/jpeg"}, {"webp", "image/webp"},
      {"gif", "image/gif"}, {"PNG", std::nullopt}, {"bmp", std::nullopt},  {"", std::nullopt},
  };
  for (const auto& [ext, type] : types) EXPECT_EQ(cover_media_type(ext), type) << ext;
}

// One scan with only the cover step; the cover of the mod named `name`, or nothing.
std::optional<std::string> scanned_cover(const fakes::SteamFixture& fx, const std::string& name) {
  // The scan runs with attach_cover as its only step, so no other step can change what ends up in
  // cover_image. The first mod whose name matches is the one used.
  for (const ModInfo& m : scan_mods(fx.game_path(), {attach_cover}))
    if (m.name == name) return m.cover_image;
  // ADD_FAILURE records the failure but lets the case go on, and the nullopt it returns then also
  // fails the comparison in the caller.
  ADD_FAILURE() << "no mod " << name;
  return std::nullopt;
}

// The search takes the first cover name that exists, by a fixed order of extensions. A file that
// exists but is refused (too large, or a FIFO) still ends the search with no cover and does not
// fall back to a later name. A dangling link counts as absent.
TEST(CoverScanStep, FirstCoverThatExistsIfItCanBeShown) {
  // Exactly kMaxCoverBytes long: the limit is inclusive, so this size is shown and one byte more
  // is not.
  const std::string big(kMaxCoverBytes, 'b');
  struct Case {
    const char* name;
    std::function<void(fakes::SteamFixture&)> setup;  // makes a mod named "M"
    std::optional<std::string> cover;
  };
  // Returns the new mod's folder, which the cases write their cover files into.
  auto folder_mod = [](fakes::SteamFixture& fx) { return fx.folder_mod(fx.mods, "M", "m", "M"); };
  const Case cases[] = {
      {"none", [&](auto& fx) { folder_mod(fx); }, std::nullopt},
      {"png before jpg",
       [&](auto& fx) {
         // The jpg is written first and the png still wins, so the order comes from the extension
         // list and not from file age.
         write_text(folder_mod(fx) / "cover.jpg", "jpg");
         write_text(fx.mods / "M" / "cover.png", "png");
       },
       png_url("png")},
      {"jpeg", [&](auto& fx) { write_text(folder_mod(fx) / "cover.jpeg", "j"); }, cover_data_url("image/jpeg", "j")},
      {"upper-case name is no cover", [&](auto& fx) { write_text(folder_mod(fx) / "cover.PNG", "png"); },
       std::nullopt},
      {"exactly 8 MiB", [&](auto& fx) { write_text(folder_mod(fx) / "cover.png", big); }, png_url(big)},
      {"one byte more",
       [&](auto& fx) {
         // The oversized png is taken and refused, and the cover.jpg beside it is never tried.
         write_text(folder_mod(fx) / "cover.png", big + "b");
         write_text(fx.mods / "M" / "cover.jpg", "jpg");
       },
       std::nullopt},
      {"a FIFO is taken but not read",
       [&](auto& fx) {
         // A FIFO with no writer would block any read, so the step must not open it. It still
         // takes the png slot, so cover.jpg is not used.
         ASSERT_EQ(::mkfifo((folder_mod(fx) / "cover.png").c_str(), 0644), 0);
         write_text(fx.mods / "M" / "cover.jpg", "jpg");
       },
       std::nullopt},
      {"a folder", [&](auto& fx) { fs::create_directories(folder_mod(fx) / "cover.png" / "x"); }, std::nullopt},
      {"a dangling link does not exist",
       [&](auto& fx) {
         // The relative target is resolved against the link's own folder. Nothing is there, so the
         // link counts as no file and the search goes on to cover.gif.
         fs::create_symlink("missing.png", folder_mod(fx) / "cover.png");
         write_text(fx.mods / "M" / "cover.gif", "gif");
       },
       cover_data_url("image/gif", "gif")},
      {"a link to a picture",
       [&](auto& fx) {
         // The picture lies outside the mod; the link is followed and the target's bytes are
         // shown.
         write_text(fx.home / "picture.png", "linked");
         fs::create_symlink(fx.home / "picture.png", folder_mod(fx) / "cover.png");
       },
       png_url("linked")},
      {"single-file mod",
       [&](auto& fx) { fx.file_mod(fx.mods_disabled, "M", "m", "M", {".cover.webp", ".dll"}); },
       cover_data_url("image/webp", "data.cover.webp")},
      {"single-file mod: another stem's cover is not its own",
       [&](auto& fx) {
         // Neither "cover.png" nor "MM.cover.png" is the stem "M" followed by ".cover.png", so the
         // single-file mod gets no cover.
         fx.file_mod(fx.mods, "M", "m", "M");
         write_text(fx.mods / "cover.png", "png");
         write_text(fx.mods / "MM.cover.png", "png");
       },
       std::nullopt},
      {"folder whose name is not UTF-8",
       [&](auto& fx) { write_text(fx.folder_mod(fx.mods, "M\xE9", "m", "M") / "cover.png", "latin"); },
       png_url("latin")},
      {"single-file mod whose stem is not UTF-8",
       [&](auto& fx) { fx.file_mod(fx.mods, "M\xE9", "m", "M", {".cover.png"}); },
       png_url("data.cover.png")},
      {"Workshop item",
       [&](auto& fx) { write_text(fx.workshop_item(fx.workshop, "555", "m", "M") / "cover.gif", "gif"); },
       cover_data_url("image/gif", "gif")},
      {"Workshop item in its one subfolder",
       [&](auto& fx) { write_text(fx.workshop_item(fx.workshop, "555", "m", "M", "inner") / "inner" / "cover.png", "in"); },
       png_url("in")},
  };
  // Each case gets a fresh fixture, so no files carry over between cases, and SCOPED_TRACE puts
  // the case name on any failure.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fakes::SteamFixture fx;
    c.setup(fx);
    EXPECT_EQ(scanned_cover(fx, "M"), c.cover);
  }
}

// A real fixture tree, an AppState pointed at its game, and a Platform whose only dialogs are the
// fakes. Each test sets the dialog's answer before a command runs.
class CoverCommands : public ::testing::Test {
 protected:
  fakes::SteamFixture fx;
  AppState state;
  fakes::FakeDialogs dialogs;
  Platform platform;

  void SetUp() override {
    state.game_path = fx.game_path();
    platform.dialogs = &dialogs;
  }

  // The command's reply, which always resolves once the argument is read.
  ojson call(const std::string& name, const json& mod_info) {
    CommandContext ctx;
    ctx.state = &state;
    ctx.platform = &platform;
    Reply r = fakes::call_command(name, {{"modInfo", mod_info}}, ctx);
    EXPECT_TRUE(r.resolved) << r.value.dump();
    return r.value;
  }
  // The answer list is cleared first, so an empty pick means the dialog returns nothing, as when
  // it is dismissed. Otherwise the pick is the one file chosen.
  ojson set_cover(const json& mod_info, const std::optional<fs::path>& pick) {
    dialogs.files_answer.clear();
    if (pick) dialogs.files_answer.push_back(pick->string());
    return call("mods_set_cover", mod_info);
  }

  static json folder(const std::string& name, bool enabled = true) {
    return {{"isFolder", true}, {"folderName", name}, {"enabled", enabled}};
  }
  static json single(const std::string& stem, const std::vector<std::string>& files, bool enabled) {
    return {{"isFolder", false}, {"folderName", stem}, {"files", files}, {"enabled", enabled}};
  }
  static json workshop() {
    return {{"isFolder", true}, {"folderName", "555"}, {"enabled", true}, {"isWorkshop", true}, {"workshopId", "555"}};
  }
  // Pictures go under the fixture's home and outside every mod, like a file the user would pick.
  fs::path picture(const std::string& name, const std::string& bytes) {
    write_text(fx.home / "Pictures" / name, bytes);
    return fx.home / "Pictures" / name;
  }
};

// Returns a pointer into `list`, or nullptr if no mod has that name. The pointer is valid only
// while the reply it came from is alive.
const ojson* mod_named(const ojson& list, const std::string& name) {
  for (const ojson& m : list)
    if (m["name"] == name) return &m;
  return nullptr;
}

// Both old covers go, and the new one is named cover plus the lower-cased extension of the pick
// ("Photo.JPG" becomes cover.jpg). The reply carries a fresh scan with the new data URL.
TEST_F(CoverCommands, SetCoverReplacesTheOtherCovers) {
  fs::path mod = fx.folder_mod(fx.mods, "A", "a", "A", {{"cover.png", "old png"}, {"cover.gif", "old gif"}});
  ojson r = set_cover(folder("A"), picture("Photo.JPG", "new jpg"));
  ASSERT_EQ(r["success"], true) << r.dump();
  EXPECT_EQ(dialogs.titles, (std::vector<std::string>{"选择头图"}));
  ASSERT_EQ(dialogs.last_filters.size(), 1u);
  EXPECT_EQ(dialogs.last_filters[0].name, "Images");
  EXPECT_EQ(dialogs.last_filters[0].extensions, (std::vector<std::string>{"png", "jpg", "jpeg", "webp", "gif"}));
  EXPECT_FALSE(dialogs.last_multiple);
  EXPECT_EQ(tree_listing(mod), (std::vector<std::string>{testing::listed_file("cover.jpg", "new jpg"),
                                                         testing::listed_file("manifest.json",
                                                                              fakes::manifest_text("a", "A"))}));
  EXPECT_EQ((*mod_named(r["mods"], "A"))["coverImage"], cover_data_url("image/jpeg", "new jpg"));
}

// There are two copies named Foo. Because modInfo says enabled false, the cover goes beside the
// copy in mods_disabled, and the copy in mods gets none.
TEST_F(CoverCommands, SingleFileModGetsItsCoverBesideItsManifest) {
  fx.file_mod(fx.mods_disabled, "Foo", "foo", "Foo", {".dll"});
  fx.file_mod(fx.mods, "Foo", "foo", "Foo (on)", {".dll"});
  ojson r = set_cover(single("Foo", {"Foo.json", "Foo.dll"}, false), picture("shot.webp", "webp"));
  ASSERT_EQ(r["success"], true) << r.dump();
  EXPECT_EQ(read_text(fx.mods_disabled / "Foo.cover.webp"), "webp");
  EXPECT_FALSE(fs::exists(fx.mods / "Foo.cover.webp"));
  EXPECT_EQ((*mod_named(r["mods"], "Foo"))["coverImage"], cover_data_url("image/webp", "webp"));
  // The cover is one of its files now, so it moves and goes with the mod.
  EXPECT_EQ((*mod_named(r["mods"], "Foo"))["files"], ojson({"Foo.json", "Foo.cover.webp", "Foo.dll"}));
}

// The page sends lossy_utf8 versions of the raw names. The commands must still find the real
// folder and file whose names hold the invalid byte.
TEST_F(CoverCommands, NamesThatAreNotUtf8GetTheirCoverInTheirOwnFolder) {
  // The page knows these names only as lossy text.
  fs::path cafe = fx.folder_mod(fx.mods, "Caf\xE9", "cafe", "Cafe");
  fx.file_mod(fx.mods, "Solo\xE9", "solo", "Solo", {".dll"});
  ojson r = set_cover(folder(lossy_utf8("Caf\xE9")), picture("a.png", "folder cover"));
  ASSERT_EQ(r["success"], true) << r.dump();
  EXPECT_EQ(read_text(cafe / "cover.png"), "folder cover");
  EXPECT_EQ((*mod_named(r["mods"], "Cafe"))["coverImage"], png_url("folder cover"));

  r = set_cover(single(lossy_utf8("Solo\xE9"), {lossy_utf8("Solo\xE9.json"), lossy_utf8("Solo\xE9.dll")}, true),
                picture("b.png", "file cover"));
  ASSERT_EQ(r["success"], true) << r.dump();
  EXPECT_EQ(read_text(fx.mods / "Solo\xE9.cover.png"), "file cover");
  EXPECT_EQ((*mod_named(r["mods"], "Solo"))["coverImage"], png_url("file cover"));

  // Clearing also finds the folder from its lossy name alone.
  r = call("mods_clear_cover", folder(lossy_utf8("Caf\xE9")));
  ASSERT_EQ(r["success"], true) << r.dump();
  EXPECT_FALSE(fs::exists(cafe / "cover.png"));
}

// The pick is the current cover itself. Its bytes must survive the copy onto itself, while the
// other cover is still removed.
TEST_F(CoverCommands, PickingTheCurrentCoverKeepsIt) {
  fs::path mod = fx.folder_mod(fx.mods, "A", "a", "A", {{"cover.png", "current"}, {"cover.jpeg", "older"}});
  ojson r = set_cover(folder("A"), mod / "cover.png");
  ASSERT_EQ(r["success"], true) << r.dump();
  EXPECT_EQ(read_text(mod / "cover.png"), "current");
  EXPECT_FALSE(fs::exists(mod / "cover.jpeg"));
}

// Each refused pick must give success false, its exact error, no mod list and an unchanged mod
// folder. The size and format checks come before any copy.
TEST_F(CoverCommands, RefusedPicksChangeNothing) {
  fs::path mod = fx.folder_mod(fx.mods, "A", "a", "A", {{"cover.png", "old"}});
  fs::path oversized = picture("huge.png", "");
  // resize_file makes a file one byte over the limit without writing its contents.
  fs::resize_file(oversized, kMaxCoverBytes + 1);
  fs::path fifo = fx.home / "Pictures" / "pipe.png";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  fs::create_directories(fx.home / "Pictures" / "folder.gif");
  // The copy errors carry the system's own message for each errno, so the expected text is built
  // the same way and matches on any platform.
  const std::string not_found = std::make_error_code(std::errc::no_such_file_or_directory).message();
  const std::string is_dir = std::make_error_code(std::errc::is_a_directory).message();
  struct Case {
    std::optional<fs::path> pick;
    std::string error;
  };
  // ".png" counts as unsupported, because std::filesystem treats a leading-dot name as a stem with
  // no extension.
  const Case cases[] = {
      {std::nullopt, "Cancelled"},
      {picture("picture.bmp", "bmp"), "不支持的图片格式"},
      {picture("noextension", "png"), "不支持的图片格式"},
      {picture(".png", "png"), "不支持的图片格式"},
      {oversized, "图片超过 8 MiB"},
      {fifo, "复制图片失败: not a regular file"},
      {fx.home / "Pictures" / "folder.gif", "复制图片失败: " + is_dir},
      {fx.home / "Pictures" / "gone.png", "复制图片失败: " + not_found},
  };
  // Taken once: every case, in turn, must leave this same listing.
  std::vector<std::string> before = tree_listing(mod);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pick ? c.pick->string() : "(dismissed)");
    ojson r = set_cover(folder("A"), c.pick);
    EXPECT_EQ(r["success"], false);
    EXPECT_EQ(r["error"], c.error);
    EXPECT_TRUE(r["mods"].is_null());
    EXPECT_EQ(tree_listing(mod), before);
  }
}

// cover.jpg is a folder holding x, so putting the new copy in place fails with is_a_directory. The
// old cover.png must stay.
TEST_F(CoverCommands, FailedCopyKeepsTheOldCover) {
  // The new cover's name is taken by a folder, so the copy cannot be put in place.
  fs::path mod = fx.folder_mod(fx.mods, "A", "a", "A", {{"cover.png", "old"}, {"cover.jpg/x", "in the way"}});
  std::vector<std::string> before = tree_listing(mod);
  ojson r = set_cover(folder("A"), picture("new.jpg", "new"));
  EXPECT_EQ(r["success"], false);
  EXPECT_EQ(r["error"], "复制图片失败: " + std::make_error_code(std::errc::is_a_directory).message());
  EXPECT_EQ(tree_listing(mod), before);  // no temporary file left either
}

// After the command, cover.png is a regular file holding the new bytes, and the outside file the
// link pointed to is unchanged.
TEST_F(CoverCommands, ALinkNamedLikeTheCoverIsReplacedNotWrittenThrough) {
  write_text(fx.home / "outside.png", "outside");
  fs::path mod = fx.folder_mod(fx.mods, "A", "a", "A");
  fs::create_symlink(fx.home / "outside.png", mod / "cover.png");
  ASSERT_EQ(set_cover(folder("A"), picture("new.png", "new"))["success"], true);
  EXPECT_FALSE(fs::is_symlink(mod / "cover.png"));
  EXPECT_EQ(read_text(mod / "cover.png"), "new");
  EXPECT_EQ(read_text(fx.home / "outside.png"), "outside");
}

// Both commands must give the same not-found error for each of these mods. Neither may open a
// dialog.
TEST_F(CoverCommands, ModsThatCannotBeFound) {
  fx.workshop_item(fx.workshop, "555", "ws", "Workshop");
  // A local folder has the same name as the Workshop item. It must not be used for the Workshop
  // request, so its cover has to survive.
  fx.folder_mod(fx.mods, "555", "local", "Local mod named like the item", {{"cover.png", "local"}});
  struct Case {
    json mod_info;
    std::string error;
  };
  const Case cases[] = {
      {workshop(), "找不到 MOD 文件夹: 555"},
      {folder("Nope"), "找不到 MOD 文件夹: Nope"},
      {folder(".."), "找不到 MOD 文件夹: .."},
      {single("Foo", {"Foo.json"}, true), "找不到 MOD 文件"},
      {single("Foo", {}, true), "找不到 MOD 文件"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mod_info.dump());
    for (const char* command : {"mods_set_cover", "mods_clear_cover"}) {
      ojson r = call(command, c.mod_info);
      EXPECT_EQ(r["success"], false);
      EXPECT_EQ(r["error"], c.error);
    }
  }
  EXPECT_TRUE(dialogs.titles.empty());  // no dialog before the mod is found
  EXPECT_EQ(read_text(fx.mods / "555" / "cover.png"), "local");

  // Without a game path, both commands stop before looking for the mod.
  state.game_path.reset();
  for (const char* command : {"mods_set_cover", "mods_clear_cover"})
    EXPECT_EQ(call(command, folder("555"))["error"], "Game path not set");
}

// Only names of the form cover plus a known extension are deleted, so keep.png stays. The reply's
// mod then has no coverImage key at all, not a null one.
TEST_F(CoverCommands, ClearCover) {
  fs::path mod = fx.folder_mod(fx.mods, "A", "a", "A", {{"cover.png", "p"}, {"cover.webp", "w"}, {"keep.png", "k"}});
  ojson r = call("mods_clear_cover", folder("A"));
  ASSERT_EQ(r["success"], true) << r.dump();
  EXPECT_FALSE(fs::exists(mod / "cover.png"));
  EXPECT_FALSE(fs::exists(mod / "cover.webp"));
  EXPECT_EQ(read_text(mod / "keep.png"), "k");
  EXPECT_FALSE(mod_named(r["mods"], "A")->contains("coverImage"));
  // Clearing when no cover is left still succeeds.
  EXPECT_EQ(call("mods_clear_cover", folder("A"))["success"], true);  // nothing left to clear

  // The first cover that cannot be deleted stops the clear; those after it stay.
  write_text(mod / "cover.jpg" / "x", "a folder");
  // cover.jpg is a folder that is not empty, so deleting it fails. cover.gif is tried after jpg,
  // so it must still be there.
  write_text(mod / "cover.gif", "g");
  r = call("mods_clear_cover", folder("A"));
  EXPECT_EQ(r["success"], false);
  EXPECT_EQ(r["error"], "删除头图失败: " + std::make_error_code(std::errc::directory_not_empty).message());
  EXPECT_TRUE(r["mods"].is_null());
  EXPECT_EQ(read_text(mod / "cover.gif"), "g");
}

}  // namespace
}  // namespace aslt
