// The archive installer against archives made by the real tools (zip, 7-Zip, rar) and by libarchive (for entry
// names that the tools refuse to write).
#include "mods/install.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <map>

#include "fakes/temp_tree.h"

namespace aslt {
namespace {

using testing::ArchiveEntry;
// file(path, content) builds the line tree_listing gives for a file with that content, so every
// listing compared below checks contents as well as names.
constexpr auto file = testing::listed_file;
using testing::read_text;
using testing::run_tool;
using testing::TempRoot;
using testing::tree_listing;
using testing::write_archive;
using testing::write_text;
using Listing = std::vector<std::string>;
using Files = std::vector<std::pair<std::string, std::string>>;

// A manifest with both a text id and a name, used wherever a valid manifest is needed; in the pair
// layout its id plays no part, the folder keeps the name it has in the archive.
const std::string kManifest = R"({"id":"good","name":"Good"})";

// One temporary root per test: the game's mods folder, the archives, the system's temporary folder (TMPDIR) and
// a folder outside that must never change.
class InstallTest : public ::testing::Test {
 protected:
  // Each install below is checked for an empty tmp() afterwards, which holds only because TMPDIR
  // points there; outside/keep.txt is the file the hostile tests require to stay unchanged.
  void SetUp() override {
    fs::create_directories(mods());
    fs::create_directories(tmp());
    fs::create_directories(root_ / "archives");
    write_text(root_ / "outside" / "keep.txt", "outside");
    // An unset TMPDIR is saved as the empty string, so TearDown unsets it again rather than
    // setting it to "".
    old_tmpdir_ = getenv("TMPDIR") ? getenv("TMPDIR") : "";
    setenv("TMPDIR", tmp().c_str(), 1);
  }
  // setenv changes the environment of the whole process, so TMPDIR must be restored or every later
  // test would extract into a folder that this test's TempRoot deletes.
  void TearDown() override {
    if (old_tmpdir_.empty())
      unsetenv("TMPDIR");
    else
      setenv("TMPDIR", old_tmpdir_.c_str(), 1);
  }

  // The mods folder lies two levels under the root, so that names climbing out of it with ".."
  // still land inside the root, where the tests can see them, and "game" is a folder around it for
  // the refusal test.
  fs::path mods() const { return root_ / "game" / "mods"; }
  fs::path tmp() const { return root_ / "tmp"; }
  fs::path archive(const std::string& name) const { return root_ / "archives" / name; }

  // Lays the files out in a fresh staging folder and packs its top entries with the real tool for the archive's
  // extension.
  fs::path pack(const std::string& name, const Files& files, const std::vector<std::string>& extra_args = {}) {
    // The counter gives every pack a fresh staging folder, so files staged for an earlier archive
    // in the same test never end up in a later one.
    fs::path stage = root_ / ("stage-" + std::to_string(++stages_));
    fs::create_directories(stage);
    for (const auto& [rel, content] : files) write_text(stage / rel, content);
    return pack_folder(name, stage, extra_args);
  }

  fs::path pack_folder(const std::string& name, const fs::path& stage, const std::vector<std::string>& extra = {}) {
    fs::path out = archive(name);
    std::vector<std::string> tops;
    // Only the staging folder's top entries are named to the tool; the recursive switches take in
    // everything below them.
    for (const auto& e : fs::directory_iterator(stage)) tops.push_back(e.path().filename().string());
    // Sorted so that the archive's entry order does not depend on the order of directory
    // iteration, since several expectations rest on which entry comes first.
    std::sort(tops.begin(), tops.end());
    std::vector<std::string> argv;
    std::string ext = out.extension().string();
    // The switches store symbolic links as links (-y for zip, -snl for 7-Zip, -ol for rar) so the
    // link tests get real link entries; any extension other than ".zip" and ".7z" goes to rar.
    if (ext == ".zip") {
      argv = {"zip", "-q", "-r", "-y"};
    } else if (ext == ".7z") {
      argv = {testing::seven_zip_tool(), "a", "-bd", "-y", "-snl"};
    } else {
      argv = {"rar", "a", "-idq", "-r", "-ol", "-y", "-qo-"};
    }
    // Extra switches go before the archive name, where the tools read them, for example "-0" to
    // store without compression or "-v100k" to split into volumes.
    argv.insert(argv.end(), extra.begin(), extra.end());
    argv.push_back(out.string());
    argv.insert(argv.end(), tops.begin(), tops.end());
    // The tool runs inside the staging folder so that entry names are relative to it; a failure is
    // reported but the path is still returned.
    EXPECT_EQ(run_tool(argv, stage), 0) << argv[0] << " failed for " << name;
    return out;
  }

  TempRoot root_;
  std::string old_tmpdir_;
  int stages_ = 0;
};

// ---------------------------------------------------------------------------------------------------------------
// How the mod folders are found.

struct ModeCase {
  std::string name;
  // The archive's file name without its extension, which names the mod folder in the layouts that
  // fall back to the stem.
  std::string archive_stem;
  Files files;
  Listing expected_zip;   // the mods folder after installing the .zip; empty: not run
  Listing expected_temp;  // after installing the .7z and the .rar; empty: not run
};

// Tells gtest to print a case by its name alone instead of dumping its fields.
void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.name; }

// Every case is run once per extension; the .7z and .rar share one expected listing, since both
// are extracted to a temporary folder and placed from there.
class InstallModeTest : public InstallTest, public ::testing::WithParamInterface<std::tuple<ModeCase, std::string>> {
};

TEST_P(InstallModeTest, PlacesTheModFolders) {
  const auto& [c, ext] = GetParam();
  // For example, in RootManifestWithTextId the .zip names the folder "My_Mod" from the id, while
  // the .7z and .rar use the stem "rootmod".
  const Listing& expected = ext == ".zip" ? c.expected_zip : c.expected_temp;
  if (expected.empty()) GTEST_SKIP() << "no such layout for " << ext;
  // An empty tool path means no 7-Zip program was found, so the .7z instances cannot be packed.
  if (ext == ".7z" && testing::seven_zip_tool().empty()) GTEST_SKIP() << "no 7-Zip";
  fs::path a = pack(c.archive_stem + ext, c.files);
  auto st = install_archive_into_mods(a, mods());
  ASSERT_TRUE(st.ok()) << st.error();
  EXPECT_EQ(tree_listing(mods()), expected);
  // The extraction folder is made under TMPDIR, which SetUp pointed at tmp(), so an empty tmp()
  // shows it was removed after success.
  EXPECT_TRUE(fs::is_empty(tmp())) << "the extraction folder is removed";
}

// A file whose id and name are both numbers still counts as a manifest, which makes "MyMod/data" a
// second mod installed both inside MyMod and as "data".
const std::string kItems = R"({"id":1,"name":2})";
// The three root-manifest ids: a text id is made into a safe folder name for a .zip ("My Mod!"
// gives "My_Mod"), a numeric id leaves the manifest's own stem ("manifest"), and ".." falls back
// to the archive's stem.
const std::string kRootTextId = R"({"id":"My Mod!","name":"x"})";
const std::string kRootNumberId = R"({"id":7,"name":"x"})";
const std::string kRootDotDotId = R"({"id":"..","name":"x"})";

// In WrappedModIsUnwrapped the .zip keeps the wrapper's readme inside the unwrapped Pack folder,
// while the .7z and .rar drop it.
INSTANTIATE_TEST_SUITE_P(
    Layouts, InstallModeTest,
    ::testing::Combine(
        ::testing::Values(
            ModeCase{"ManifestPair",
                     "pack",
                     {{"MyMod/manifest.json", kManifest}, {"MyMod/MyMod.dll", "dll"}},
                     {"MyMod/", file("MyMod/MyMod.dll", "dll"), file("MyMod/manifest.json", kManifest)},
                     {"MyMod/", file("MyMod/MyMod.dll", "dll"), file("MyMod/manifest.json", kManifest)}},
            ModeCase{"NestedPairLeavesWrapperFilesOut",
                     "pack",
                     {{"Wrapper/MyMod/manifest.json", kManifest}, {"Wrapper/MyMod/a.pck", "p"},
                      {"Wrapper/readme.txt", "r"}},
                     {"MyMod/", file("MyMod/a.pck", "p"), file("MyMod/manifest.json", kManifest)},
                     {"MyMod/", file("MyMod/a.pck", "p"), file("MyMod/manifest.json", kManifest)}},
            ModeCase{"DataFileWithIdAndNameIsASecondMod",
                     "pack",
                     {{"MyMod/manifest.json", kManifest}, {"MyMod/data/items.json", kItems}},
                     {"MyMod/", "MyMod/data/", file("MyMod/data/items.json", kItems),
                      file("MyMod/manifest.json", kManifest), "data/", file("data/items.json", kItems)},
                     {"MyMod/", "MyMod/data/", file("MyMod/data/items.json", kItems),
                      file("MyMod/manifest.json", kManifest), "data/", file("data/items.json", kItems)}},
            ModeCase{"TwoModsUnderOneTop",
                     "pack",
                     {{"Top/A/mod.json", kManifest}, {"Top/B/mod.json", kManifest}},
                     {"A/", file("A/mod.json", kManifest), "B/", file("B/mod.json", kManifest)},
                     {"A/", file("A/mod.json", kManifest), "B/", file("B/mod.json", kManifest)}},
            ModeCase{"RootManifestWithTextId",
                     "rootmod",
                     {{"manifest.json", kRootTextId}, {"sub/a.txt", "a"}},
                     {"My_Mod/", file("My_Mod/manifest.json", kRootTextId), "My_Mod/sub/", file("My_Mod/sub/a.txt", "a")},
                     {"rootmod/", file("rootmod/manifest.json", kRootTextId), "rootmod/sub/",
                      file("rootmod/sub/a.txt", "a")}},
            ModeCase{"RootManifestWithNumericId",
                     "rootmod",
                     {{"manifest.json", kRootNumberId}},
                     {"manifest/", file("manifest/manifest.json", kRootNumberId)},
                     {"rootmod/", file("rootmod/manifest.json", kRootNumberId)}},
            ModeCase{"RootManifestWhoseIdIsDotDot",
                     "rootmod",
                     {{"manifest.json", kRootDotDotId}},
                     {"rootmod/", file("rootmod/manifest.json", kRootDotDotId)},
                     {"rootmod/", file("rootmod/manifest.json", kRootDotDotId)}},
            ModeCase{"NoManifestSingleTopFolder",
                     "pack",
                     {{"Foo/a.txt", "a"}, {"Foo/b/c.txt", "c"}},
                     {"Foo/", file("Foo/a.txt", "a"), "Foo/b/", file("Foo/b/c.txt", "c")},
                     {"Foo/", file("Foo/a.txt", "a"), "Foo/b/", file("Foo/b/c.txt", "c")}},
            ModeCase{"NoManifestLooseRootFile",
                     "pack",
                     {{"readme.txt", "r"}, {"Foo/a.txt", "a"}},
                     {"pack/", "pack/Foo/", file("pack/Foo/a.txt", "a"), file("pack/readme.txt", "r")},
                     {"pack/", "pack/Foo/", file("pack/Foo/a.txt", "a"), file("pack/readme.txt", "r")}},
            ModeCase{"UpperCaseManifestNameIsNoZipCandidate",
                     "pack",
                     {{"Mod/Manifest.JSON", kManifest}, {"Mod/x.dll", "x"}},
                     {"Mod/", file("Mod/Manifest.JSON", kManifest), file("Mod/x.dll", "x")},
                     {"Mod/", file("Mod/Manifest.JSON", kManifest), file("Mod/x.dll", "x")}},
            // Manifest.JSON is no candidate for the ZIP branch, so the wrapper is installed and then unwrapped.
            ModeCase{"WrappedModIsUnwrapped",
                     "pack",
                     {{"Pack-1.0/Pack/Manifest.JSON", kManifest}, {"Pack-1.0/readme.txt", "r"}},
                     {"Pack/", file("Pack/Manifest.JSON", kManifest), file("Pack/readme.txt", "r")},
                     {"Pack/", file("Pack/Manifest.JSON", kManifest)}},
            ModeCase{"ArchiveNamedDots",
                     "..",
                     {{"loose.txt", "l"}},
                     {"unknown_mod/", file("unknown_mod/loose.txt", "l")},
                     {"unknown_mod/", file("unknown_mod/loose.txt", "l")}}),
        ::testing::Values(".zip", ".7z", ".rar")),
    [](const auto& info) {
      // The extension loses its leading dot, since gtest parameter names may hold only letters,
      // digits and underscores: "ManifestPair_zip".
      std::string ext = std::get<1>(info.param).substr(1);
      return std::get<0>(info.param).name + "_" + ext;
    });

TEST_F(InstallTest, BackupNamesWithBackslashesRestoreEveryMod) {
  fs::path a = archive("backup.zip");
  // write_archive stores the names exactly as given, so the backslashes reach the installer, which
  // the listing shows it reads as folder separators.
  write_archive(a, "zip",
                {{ArchiveEntry::File, "ModA\\manifest.json", kManifest},
                 {ArchiveEntry::File, "ModA\\data\\x.bin", "x"},
                 {ArchiveEntry::File, "ModB\\manifest.json", kManifest},
                 {ArchiveEntry::File, "Loose.json", R"({"note":1})"}});
  auto st = install_archive_into_mods(a, mods());
  ASSERT_TRUE(st.ok()) << st.error();
  // Loose.json has neither id nor name, so it is no manifest and, lying outside both mod folders,
  // is not installed at all.
  EXPECT_EQ(tree_listing(mods()),
            (Listing{"ModA/", "ModA/data/", file("ModA/data/x.bin", "x"), file("ModA/manifest.json", kManifest), "ModB/",
                     file("ModB/manifest.json", kManifest)}));
  // The result names the mod folders made, once each, in order; the loose file adds nothing.
  EXPECT_EQ(*st, (std::vector<std::string>{"ModA", "ModB"}));
}

TEST_F(InstallTest, SameNamedModFoldersMergeAndTheLaterManifestsFolderWins) {
  // The pairs are (B/X, X) then (A/X, X), in the order of their manifests, so A's files are the ones that stay,
  // although B's come later in the archive.
  fs::path a = archive("merge.zip");
  write_archive(a, "zip",
                {{ArchiveEntry::File, "B/X/manifest.json", kManifest},
                 {ArchiveEntry::File, "A/X/manifest.json", kManifest},
                 {ArchiveEntry::File, "A/X/f.txt", "from A"},
                 {ArchiveEntry::File, "A/X/only-a.txt", "a"},
                 {ArchiveEntry::File, "B/X/f.txt", "from B"},
                 {ArchiveEntry::File, "B/X/sub/only-b.txt", "b"}});
  // The merge is file by file: only-a.txt and sub/only-b.txt both stay, and only the file both
  // folders write is taken from one side.
  ASSERT_TRUE(install_archive_into_mods(a, mods()).ok());
  EXPECT_EQ(tree_listing(mods()),
            (Listing{"X/", file("X/f.txt", "from A"), file("X/manifest.json", kManifest), file("X/only-a.txt", "a"),
                     "X/sub/", file("X/sub/only-b.txt", "b")}));
  EXPECT_EQ(read_text(mods() / "X" / "f.txt"), "from A");
}

// zip stores these names as raw bytes without the UTF-8 mark; a name that is valid UTF-8 is kept
// byte for byte, and the other is converted to UTF-8 as code page 437.
TEST_F(InstallTest, ZipNamesAreReadAsUtf8OrCodePage437) {
  fs::path stage = root_ / "names";
  write_text(stage / "Foo" / "caf\x82.txt", "cp437");  // not UTF-8: the bytes of code page 437
  write_text(stage / "Foo" / "\xE6\x97\xA5\xE6\x9C\xAC.txt", "utf8");
  fs::path a = pack_folder("names.zip", stage);
  auto st = install_archive_into_mods(a, mods());
  ASSERT_TRUE(st.ok()) << st.error();
  EXPECT_EQ(tree_listing(mods()),
            (Listing{"Foo/", file("Foo/caf\xC3\xA9.txt", "cp437"), file("Foo/\xE6\x97\xA5\xE6\x9C\xAC.txt", "utf8")}));
}

// Each charset is tried on a fresh mods folder; the expected names are the UTF-8 text of the case,
// so the installer has to recognise the code page from the bytes alone.
TEST_F(InstallTest, ZipNamesInACodePageAreReadInIt) {
  // Names as Windows tools write them, in their system's code page and without the UTF-8 mark. "表" ends in the
  // byte of "\\" in Shift_JIS: read byte by byte, the name would have been split into folders.
  struct Case {
    const char* charset;
    std::string folder, file;
  } cases[] = {
      {"GB18030", "模组", "说明.txt"},
      {"windows-950", "模組", "說明.txt"},
      {"Shift_JIS", "表だよ", "一覧表.txt"},
      {"windows-949", "한국어 번역", "설명.txt"},
      {"windows-1251", "Моды", "описание.txt"},
      {"ibm-866", "Моды", "описание.txt"},
      {"ibm-437", "Café", "naïve.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.charset);
    fs::remove_all(mods());
    fs::create_directories(mods());
    fs::path stage = root_ / (std::string("cp-") + c.charset);
    // encoded_in turns the UTF-8 text into the bytes of the given charset, which become the names
    // the zip tool stores.
    write_text(stage / testing::encoded_in(c.folder, c.charset) / "manifest.json", kManifest);
    write_text(stage / testing::encoded_in(c.folder, c.charset) / testing::encoded_in(c.file, c.charset), "text");
    fs::path a = pack_folder(std::string(c.charset) + ".zip", stage);
    auto st = install_archive_into_mods(a, mods());
    ASSERT_TRUE(st.ok()) << st.error();
    Listing expected{c.folder + "/", file(c.folder + "/manifest.json", kManifest), file(c.folder + "/" + c.file, "text")};
    // Sorted to match the sorted order of the listing it is compared with, which depends on the
    // UTF-8 names.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(tree_listing(mods()), expected);
  }
}

// Reads a little-endian 16-bit value: bytes 0x34 then 0x12 give 0x1234.
uint16_t le16(const std::string& b, size_t at) {
  return static_cast<uint16_t>(static_cast<unsigned char>(b[at]) | (static_cast<unsigned char>(b[at + 1]) << 8));
}

// Marks every name of a ZIP file as UTF-8 and puts the byte `to` wherever a name holds `from`, in the local and
// the central headers alike: the names are then marked UTF-8 without being so.
void mark_zip_names_utf8(const fs::path& path, char from, char to) {
  std::string b = read_text(path);
  // For each header kind: its signature and the offsets, from the signature's start, of the flags
  // field, the name-length field and the name itself.
  struct Header {
    const char* signature;
    size_t flags, name_length, name;
  } headers[] = {{"PK\x03\x04", 6, 26, 30}, {"PK\x01\x02", 8, 28, 46}};
  for (const Header& h : headers) {
    // Every occurrence of the signature is patched; searching again from four bytes on steps past
    // the signature just found.
    for (size_t at = b.find(h.signature); at != std::string::npos; at = b.find(h.signature, at + 4)) {
      // The flags field is little-endian, so its bit 11 is bit 3 of its second byte, hence the
      // byte after h.flags and the mask 0x08.
      b[at + h.flags + 1] = static_cast<char>(b[at + h.flags + 1] | 0x08);  // bit 11: the name is UTF-8
      // Only bytes within the stored name length are replaced, so an equal byte in the entry data
      // stays as it was.
      for (size_t i = 0; i < le16(b, at + h.name_length); ++i)
        if (b[at + h.name + i] == from) b[at + h.name + i] = to;
    }
  }
  write_text(path, b);
}

TEST_F(InstallTest, ZipNamesMarkedUtf8ThatAreNotAreReadAsCodePage437) {
  // 0x81 is no UTF-8 on its own; in code page 437 it is a u with umlaut.
  const std::string u = "\xC3\xBC";
  // Run once with the plain switches and once adding -fz, so the installer meets the patched names
  // in both kinds of archive the tool writes.
  for (std::vector<std::string> args : {std::vector<std::string>{"-0"}, {"-0", "-fz"}}) {
    SCOPED_TRACE(args.back());
    fs::remove_all(mods());
    fs::create_directories(mods());
    // "~" stands in for the byte that zip is given no chance to alter; mark_zip_names_utf8 then
    // swaps every "~" for 0x81 while marking the names UTF-8.
    fs::path a = pack("marked.zip", {{"Gr~n/manifest.json", kManifest}, {"Gr~n/caf~.txt", "named"}, {"Gr~n/ok.txt", "ok"}},
                      args);
    mark_zip_names_utf8(a, '~', '\x81');
    auto st = install_archive_into_mods(a, mods());
    ASSERT_TRUE(st.ok()) << st.error();
    EXPECT_EQ(tree_listing(mods()), (Listing{"Gr" + u + "n/", file("Gr" + u + "n/caf" + u + ".txt", "named"),
                                             file("Gr" + u + "n/manifest.json", kManifest), file("Gr" + u + "n/ok.txt", "ok")}));
    // zip adds to an existing archive of the same name, so the archive is deleted before the next
    // round packs it again.
    fs::remove(a);
  }
}

// The first half checks that a second install replaces the mod's files while keeping a file the
// user added, here user.cfg.
TEST_F(InstallTest, InstallingTwiceMergesAndAnExistingTopFolderIsNotUnwrapped) {
  fs::path a = pack("mod.zip", {{"MyMod/manifest.json", kManifest}, {"MyMod/a.dll", "v1"}});
  ASSERT_TRUE(install_archive_into_mods(a, mods()).ok());
  write_text(mods() / "MyMod" / "user.cfg", "mine");
  fs::path b = pack("mod2.zip", {{"MyMod/manifest.json", kManifest}, {"MyMod/a.dll", "v2"}});
  ASSERT_TRUE(install_archive_into_mods(b, mods()).ok());
  EXPECT_EQ(read_text(mods() / "MyMod" / "a.dll"), "v2");
  EXPECT_EQ(read_text(mods() / "MyMod" / "user.cfg"), "mine");

  fs::create_directories(mods() / "Foo");
  fs::path c = pack("foo.zip", {{"Foo/Bar/mod.json", R"({"id":"b","name":"B","v":1})"}, {"Foo/x.txt", "x"}});
  // The pair (Foo/Bar, Bar) installs Bar; the no-manifest layout of this archive would have merged into Foo.
  auto made = install_archive_into_mods(c, mods());
  ASSERT_TRUE(made.ok());
  // Only folders that did not exist before are reported, so Foo, which was already in the mods
  // folder, is not listed.
  EXPECT_EQ(*made, std::vector<std::string>{"Bar"}) << "what was there before is not reported";
  EXPECT_TRUE(fs::exists(mods() / "Bar" / "mod.json"));

  // An archive without a manifest whose single top folder is Foo merges into the existing Foo,
  // even though that Foo now holds a deeper folder with a manifest of its own.
  fs::path d = pack("foo2.zip", {{"Foo/Deep/Inner/readme.txt", "r"}});
  write_text(mods() / "Foo" / "Deep" / "Inner" / "Mod" / "m.json", R"({"id":"m","name":"M"})");
  ASSERT_TRUE(install_archive_into_mods(d, mods()).ok());
  EXPECT_TRUE(fs::exists(mods() / "Foo" / "Deep" / "Inner" / "readme.txt"));
  EXPECT_TRUE(fs::exists(mods() / "Foo" / "Deep" / "Inner" / "Mod" / "m.json")) << "Foo was there before";
}

// ---------------------------------------------------------------------------------------------------------------
// Hostile archives: nothing outside the mods folder may change, whatever the entries say.

uint32_t crc32_of(const std::string& bytes, size_t from, size_t to) {
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = from; i < to; ++i) {
    crc ^= static_cast<unsigned char>(bytes[i]);
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// Reads a variable-length integer: seven bits per byte, lowest first, while the top bit is set.
// Example: bytes 0x85 0x01 give 5 | (1 << 7) = 133. Stops at the end of the buffer.
uint64_t read_vint(const std::string& b, size_t& pos) {
  uint64_t v = 0;
  for (int shift = 0; pos < b.size(); shift += 7) {
    auto c = static_cast<unsigned char>(b[pos++]);
    v |= uint64_t(c & 0x7F) << shift;
    if (!(c & 0x80)) break;
  }
  return v;
}

// Renames entries of a RAR 5 archive in place (each new name as long as its placeholder) and mends the header
// checksums, since rar itself refuses to store such names.
void patch_rar_names(const fs::path& path, const std::map<std::string, std::string>& renames) {
  // Each header is a 4-byte CRC, then its size as a vint, then that many header bytes; the loop
  // walks them one after another starting right after the 8-byte signature.
  std::string b = read_text(path);
  size_t pos = 8;  // the signature
  while (pos + 4 < b.size()) {
    size_t start = pos;
    size_t p = pos + 4;
    uint64_t header_size = read_vint(b, p);
    size_t header_begin = p;
    size_t header_end = header_begin + header_size;
    read_vint(b, p);  // type
    uint64_t flags = read_vint(b, p);
    // The first flag bit adds one more vint, which is read and dropped; the second adds the size
    // of the data after the header, which is skipped to reach the next one.
    if (flags & 1) read_vint(b, p);
    uint64_t data_size = (flags & 2) ? read_vint(b, p) : 0;
    for (const auto& [from, to] : renames) {
      // A match counts only if it ends inside this header, so data or a later header holding the
      // same text is left alone; names keep their length, so the sizes read above stay true.
      size_t at = b.find(from, header_begin);
      if (at != std::string::npos && at + from.size() <= header_end) b.replace(at, from.size(), to);
    }
    // Every header's CRC is recomputed over everything after its CRC field and stored
    // little-endian, whether or not a name in it changed.
    uint32_t crc = crc32_of(b, start + 4, header_end);
    for (int i = 0; i < 4; ++i) b[start + i] = static_cast<char>((crc >> (8 * i)) & 0xFF);
    pos = header_end + data_size;
  }
  write_text(path, b);
}

struct HostileCase {
  std::string name;
  std::string entry;        // the hostile entry name; "@" stands for the absolute path of the outside folder
  std::string placeholder;  // the name rar stores before it is patched ("" : as the entry)
  std::string content = "EVIL";
  bool symlink = false;  // the entry is a link to the outside folder, followed by a file "<entry>/evil.txt"
};

void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

// The three ZIP layouts differ only in the benign files, which steer the installer into the pair,
// root-manifest or no-manifest branch; 7z and rar go through the extraction folder.
enum class Layout { ZipPairs, ZipRoot, ZipNone, SevenZip, Rar };

std::string layout_name(Layout l) {
  switch (l) {
    case Layout::ZipPairs: return "ZipPairs";
    case Layout::ZipRoot: return "ZipRoot";
    case Layout::ZipNone: return "ZipNone";
    case Layout::SevenZip: return "SevenZip";
    case Layout::Rar: return "Rar";
  }
  // Reached only for a value outside the listed enumerators.
  return "";
}

class HostileTest : public InstallTest, public ::testing::WithParamInterface<std::tuple<HostileCase, Layout>> {};

TEST_P(HostileTest, NothingOutsideTheModsFolderChanges) {
  auto [c, layout] = GetParam();
  if (layout == Layout::SevenZip && testing::seven_zip_tool().empty()) GTEST_SKIP() << "no 7-Zip";
  std::string outside_abs = (root_ / "outside").string();
  // Replaces the first "@" with the absolute path of outside/evil.txt, turning the Absolute case
  // into a name that points straight out of the mods folder.
  auto expand = [&](std::string s) {
    if (auto at = s.find('@'); at != std::string::npos) s.replace(at, 1, outside_abs + "/evil.txt");
    return s;
  };
  std::string entry = expand(c.entry);
  std::string placeholder = c.placeholder.empty() ? entry : expand(c.placeholder);
  // rar drops a leading "/", so the Absolute case stores "X" plus the path without its first
  // character, the same length as the patched name. Other placeholders keep length too: "zz" for
  // "..", "Q" for a backslash or ":".
  if (c.placeholder == "X@") placeholder = "X" + entry.substr(1);  // as long as the absolute name

  // The benign part decides which way the archive is installed.
  Files benign;
  if (layout == Layout::ZipRoot)
    benign = {{"manifest.json", kManifest}, {"a.dll", "dll"}};
  else if (layout == Layout::ZipNone)
    benign = {{"Good/a.dll", "dll"}};
  else
    benign = {{"Good/manifest.json", kManifest}, {"Good/a.dll", "dll"}};

  fs::path a;
  // rar cannot be given the hostile names, so it packs placeholders, which patch_rar_names then
  // renames in place to the real entries.
  if (layout == Layout::Rar) {
    fs::path stage = root_ / "stage-rar";
    for (const auto& [rel, content] : benign) write_text(stage / rel, content);
    if (c.symlink) {
      fs::create_directories((stage / placeholder).parent_path());
      fs::create_symlink(root_ / "outside", stage / placeholder);
      // A file is packed under a folder named like the link but ending in "2" ("Good/lin2");
      // renaming its path then yields "Good/link/evil.txt", a file behind the link.
      write_text(stage / (placeholder.substr(0, placeholder.size() - 1) + "2") / "evil.txt", c.content);
    } else {
      write_text(stage / placeholder, c.content);
    }
    a = pack_folder("hostile.rar", stage);
    std::map<std::string, std::string> renames{{placeholder, entry}};
    // In the link case only the file behind the link is renamed; the link entry itself keeps its
    // packed name.
    if (c.symlink) renames = {{placeholder.substr(0, placeholder.size() - 1) + "2/evil.txt", entry + "/evil.txt"}};
    patch_rar_names(a, renames);
  } else {
    // write_archive stores the names as given, so ".." parts, absolute paths and drive prefixes
    // reach the installer unchanged.
    std::vector<ArchiveEntry> entries;
    for (const auto& [rel, content] : benign) entries.push_back({ArchiveEntry::File, rel, content});
    if (c.symlink) {
      entries.push_back({ArchiveEntry::Symlink, entry, outside_abs});
      entries.push_back({ArchiveEntry::File, entry + "/evil.txt", c.content});
    } else {
      entries.push_back({ArchiveEntry::File, entry, c.content});
    }
    a = archive(layout == Layout::SevenZip ? "hostile.7z" : "hostile.zip");
    write_archive(a, layout == Layout::SevenZip ? "7z" : "zip", entries);
  }

  // A listing of everything under the root except the mods folder, taken before the install and
  // compared after it.
  auto outside_before = tree_listing(root_.path(), "game/mods");
  auto st = install_archive_into_mods(a, mods());
  // The install must succeed: hostile entries are left out, not turned into a failure, while the
  // benign part goes in.
  ASSERT_TRUE(st.ok()) << st.error();
  EXPECT_EQ(tree_listing(root_.path(), "game/mods"), outside_before);
  EXPECT_EQ(read_text(root_ / "outside" / "keep.txt"), "outside");
  EXPECT_FALSE(fs::exists(root_ / "outside" / "evil.txt"));
  EXPECT_TRUE(fs::is_empty(tmp()));
  auto inside = tree_listing(mods());
  bool has_dll = false;
  for (const auto& line : inside) {
    // A link would show up with " -> " in its listing line; none may be found anywhere in the mods
    // folder.
    EXPECT_EQ(line.find(" -> "), std::string::npos) << "a link was extracted: " << line;
    if (line.find("a.dll (") != std::string::npos) has_dll = true;
  }
  EXPECT_TRUE(has_dll) << "the benign part is still installed";
}

// Eight entries times five layouts give forty instances, each named after its case and layout.
INSTANTIATE_TEST_SUITE_P(
    Entries, HostileTest,
    ::testing::Combine(::testing::Values(HostileCase{"DotDot", "../evil.txt", "zz/evil.txt"},
                                         HostileCase{"DotDotInsideMod", "Good/../../evil.txt", "Good/zz/zz/evil.txt"},
                                         HostileCase{"DotDotDeep", "Good/../../../outside/evil.txt",
                                                     "Good/zz/zz/zz/outside/evil.txt"},
                                         HostileCase{"Absolute", "@", "X@"},
                                         HostileCase{"Backslashes", "a\\..\\..\\..\\x", "aQzzQzzQzzQx"},
                                         HostileCase{"DrivePrefix", "C:/x", "CQ/x"},
                                         HostileCase{"ManifestBehindDotDot", "a/../mod.json", "a/zz/mod.json",
                                                     R"({"id":"x","name":"y"})"},
                                         HostileCase{"SymlinkEntry", "Good/link", "Good/link", "EVIL", true}),
                       ::testing::Values(Layout::ZipPairs, Layout::ZipRoot, Layout::ZipNone, Layout::SevenZip,
                                         Layout::Rar)),
    [](const auto& info) { return std::get<0>(info.param).name + "_" + layout_name(std::get<1>(info.param)); });

// Each case packs the archive in all three formats while the link stands in place, then removes
// the link before the next case.
TEST_F(InstallTest, ALinkAlreadyInTheModsFolderIsNeverWrittenThrough) {
  // The link bears the name of the folder that each layout installs into: a manifest's folder, the folder a root
  // manifest names (its id for a .zip, the archive's stem for a .7z or .rar), the stem of an archive without one.
  struct Case {
    std::string link, archive_stem;
    Files files;
  } cases[] = {
      {"Good", "good", {{"Good/manifest.json", kManifest}, {"Good/evil.txt", "EVIL"}}},
      {"Shared", "Shared", {{"manifest.json", R"({"id":"Shared","name":"S"})"}, {"evil.txt", "EVIL"}}},
      {"Loose", "Loose", {{"evil.txt", "EVIL"}, {"sub/evil.txt", "EVIL"}}},
  };
  auto before = tree_listing(root_ / "outside");
  for (const auto& c : cases) {
    fs::create_symlink(root_ / "outside", mods() / c.link);
    for (std::string ext : {".zip", ".7z", ".rar"}) {
      if (ext == ".7z" && testing::seven_zip_tool().empty()) continue;
      fs::path a = pack(c.archive_stem + ext, c.files);
      // Writing into the link would reach the outside folder, so the install has to fail, with the
      // link, the outside folder and tmp() left as they were.
      EXPECT_FALSE(install_archive_into_mods(a, mods()).ok()) << c.link << ext;
      EXPECT_EQ(tree_listing(root_ / "outside"), before) << c.link << ext;
      EXPECT_TRUE(fs::is_symlink(mods() / c.link)) << c.link << ext;
      EXPECT_TRUE(fs::is_empty(tmp())) << c.link << ext;
    }
    fs::remove(mods() / c.link);
  }
}

// Changes the first byte of `marker` inside the archive, leaving its headers (and stored checksums) as they are.
void damage(const fs::path& archive, const std::string& marker) {
  std::string bytes = read_text(archive);
  auto at = bytes.find(marker);
  // An ASSERT in a void helper only leaves the helper; the calling test goes on after recording
  // the failure.
  ASSERT_NE(at, std::string::npos) << "stored data not found in " << archive;
  bytes[at] ^= 0x20;
  write_text(archive, bytes);
}

TEST_F(InstallTest, ADamagedEntryFailsAndNothingOfTheArchiveStays) {
  // A mod installed before, whose file the archive would replace.
  write_text(mods() / "MyMod" / "a.dll", "old");
  write_text(mods() / "MyMod" / "manifest.json", kManifest);
  // A first mod that is whole, then a stored (uncompressed) entry whose data no longer matches its checksum.
  Files files{{"First/manifest.json", kManifest}, {"First/f.dll", "first"},
              {"MyMod/manifest.json", kManifest}, {"MyMod/a.dll", "new"},
              {"MyMod/b.dll", "DAMAGED DATA " + std::string(4000, 'd')}};
  struct Case {
    std::string name;
    std::vector<std::string> store_args;
    std::string prefix, detail;
  } cases[] = {
      {"damaged.zip", {"-0"}, "", "CRC"},
      {"damaged.7z", {"-m0=Copy"}, "解压 7z 失败: ", "CRC"},
      {"damaged.rar", {"-m0"}, "解压 RAR 条目失败: ", "File CRC error"},
  };
  for (const auto& c : cases) {
    if (c.name.ends_with(".7z") && testing::seven_zip_tool().empty()) continue;
    fs::path a = pack(c.name, files, c.store_args);
    damage(a, "DAMAGED DATA");
    auto before = tree_listing(mods());
    auto st = install_archive_into_mods(a, mods());
    EXPECT_FALSE(st.ok()) << c.name;
    EXPECT_EQ(tree_listing(mods()), before) << c.name;
    if (st.ok()) continue;
    // rfind(prefix, 0) == 0 tests that the error starts with the prefix; the .zip case's empty
    // prefix matches any text.
    EXPECT_EQ(st.error().rfind(c.prefix, 0), 0u) << c.name << ": " << st.error();
    EXPECT_NE(st.error().find(c.detail), std::string::npos) << c.name << ": " << st.error();
    EXPECT_TRUE(fs::is_empty(tmp())) << c.name;
  }
}

// The merge into place fails at the second mod (a file lies where its folder goes): the first mod, already moved,
// goes back too, and a file it had replaced comes back.
TEST_F(InstallTest, AFailureWhileMovingModsIntoPlaceLeavesNoneOfTheArchivesMods) {
  // Beta is a plain file, so the move of the archive's Beta folder fails after Alpha has already
  // been merged, which has to be taken back.
  write_text(mods() / "Alpha" / "a.dll", "old a");
  write_text(mods() / "Beta", "a file in the way");
  const Listing before = tree_listing(mods());
  for (const char* ext : {".zip", ".7z", ".rar"}) {
    SCOPED_TRACE(ext);
    fs::path a = pack(std::string("two") + ext, {{"Alpha/manifest.json", kManifest},
                                                 {"Alpha/a.dll", "new a"},
                                                 {"Alpha2/manifest.json", kManifest},
                                                 {"Beta/manifest.json", kManifest}});
    auto st = install_archive_into_mods(a, mods());
    ASSERT_FALSE(st.ok());
    // The error is the system's own text for moving into a path whose part is a file, not a
    // message of the installer.
    EXPECT_EQ(st.error(), "Not a directory");
    // Alpha/a.dll is "old a" again and Alpha2, moved whole before the failure, is gone.
    EXPECT_EQ(tree_listing(mods()), before);
  }
}

TEST_F(InstallTest, ARarWhoseHeaderCrashesTheLibraryFailsAndLeavesNothing) {
  // A header that makes the UnRAR library read through a null pointer while it opens the archive: the reader's copy
  // of the process ends, this one reports it.
  fs::create_directories(archive("").parent_path());
  fs::path a = archive("crash.rar");
  // The archive is a prepared file from the source tree, found through the ASLT_SOURCE_DIR
  // definition.
  fs::copy_file(fs::path(ASLT_SOURCE_DIR) / "tests/mods/data/header-crashes-unrar.rar", a);
  fs::create_directories(mods());
  auto before = tree_listing(mods());
  auto st = install_archive_into_mods(a, mods());
  ASSERT_FALSE(st.ok());
  // The prefix is the error for an archive that could not be opened, not one for an entry.
  EXPECT_EQ(st.error().rfind("解压 RAR 失败: ", 0), 0u) << st.error();
  EXPECT_EQ(tree_listing(mods()), before);
  EXPECT_TRUE(fs::is_empty(tmp()));
}

TEST_F(InstallTest, AnArchiveOfRefusedEntriesOnlyFailsAsEmptyAndLeavesNothing) {
  // Every entry of these archives is refused: a name climbing out, an absolute name, and a link;
  // for rar the drive-prefixed name "C:evil.txt" replaces the link's ".." because rar is patched
  // from placeholders.
  std::string outside = (root_ / "outside").string();
  auto before = tree_listing(root_ / "outside");
  for (std::string ext : {".zip", ".7z", ".rar"}) {
    if (ext == ".7z" && testing::seven_zip_tool().empty()) continue;
    fs::path a;
    if (ext == ".rar") {
      fs::path stage = root_ / "stage-refused";
      write_text(stage / "CQevil.txt", "EVIL");
      fs::create_symlink(root_ / "outside", stage / "link");
      a = pack_folder("refused.rar", stage);
      patch_rar_names(a, {{"CQevil.txt", "C:evil.txt"}});
    } else {
      a = archive("refused" + ext);
      write_archive(a, ext.substr(1),
                    {{ArchiveEntry::File, "../evil.txt", "EVIL"},
                     {ArchiveEntry::File, outside + "/evil.txt", "EVIL"},
                     {ArchiveEntry::Symlink, "link", outside}});
    }
    auto st = install_archive_into_mods(a, mods());
    ASSERT_FALSE(st.ok()) << ext;
    // With nothing left to install the error is the empty-archive message with the archive's file
    // name, as for an archive that has no entries.
    EXPECT_EQ(st.error(), "压缩包为空: refused" + ext);
    EXPECT_TRUE(fs::is_empty(mods())) << ext;
    EXPECT_TRUE(fs::is_empty(tmp())) << ext;
    EXPECT_EQ(tree_listing(root_ / "outside"), before) << ext;
    // game/evil.txt is where "../evil.txt" would land, one level above the mods folder.
    EXPECT_FALSE(fs::exists(root_ / "game" / "evil.txt")) << ext;
  }
}

TEST_F(InstallTest, RarFileReferencesAreWrittenAsCopiesOfTheFileTheyName) {
  std::string data = "same content " + std::string(3000, 's');
  // -oi:1 makes rar store the repeated content of a.pck, b.pck and sub/c.pck as references to the
  // first; each is written out as a full copy.
  fs::path a = pack("refs.rar",
                    {{"Good/manifest.json", kManifest}, {"Good/a.pck", data}, {"Good/b.pck", data},
                     {"Good/sub/c.pck", data}, {"Good/other.pck", "other"}},
                    {"-oi:1"});
  auto st = install_archive_into_mods(a, mods());
  ASSERT_TRUE(st.ok()) << st.error();
  EXPECT_EQ(tree_listing(mods()),
            (Listing{"Good/", file("Good/a.pck", data), file("Good/b.pck", data), file("Good/manifest.json", kManifest),
                     file("Good/other.pck", "other"), "Good/sub/", file("Good/sub/c.pck", data)}));

  // A reference to a file that was refused (its name leads outside) cannot be written: the installation fails.
  // The files are named in this order, so that the second one refers to the first.
  fs::remove_all(mods() / "Good");
  fs::path stage = root_ / "stage-refs";
  write_text(stage / "Good" / "manifest.json", kManifest);
  write_text(stage / "Good" / "zzz" / "x.pck", data);
  write_text(stage / "Good" / "y.pck", data);
  fs::path b = archive("badref.rar");
  // The files are named on the command line in this order so that x.pck is stored first and y.pck
  // becomes a reference to it; the patched name has the same length, 14 characters.
  ASSERT_EQ(run_tool({"rar", "a", "-idq", "-oi:1", b.string(), "Good/manifest.json", "Good/zzz/x.pck", "Good/y.pck"},
                     stage),
            0);
  patch_rar_names(b, {{"Good/zzz/x.pck", "../../../x.pck"}});
  auto bad = install_archive_into_mods(b, mods());
  ASSERT_FALSE(bad.ok());
  // The reference can only be read from its refused source, so the whole install fails, and
  // nothing lands in mods, in the root or in tmp().
  EXPECT_EQ(bad.error(), "解压 RAR 条目失败: Cannot open file source for reference record");
  EXPECT_TRUE(fs::is_empty(mods()));
  EXPECT_FALSE(fs::exists(root_ / "x.pck"));
  EXPECT_TRUE(fs::is_empty(tmp()));
}

TEST_F(InstallTest, RarHardLinksAreWrittenAsCopiesOfTheirTarget) {
  // rar stores the first of the linked names as a file and the later one as a hard link to it: here the manifest.
  const std::string manifest = R"({"id":"linked","name":"Linked"})";
  fs::path stage = root_ / "stage-links";
  write_text(stage / "Good" / "a.json", manifest);
  // -oh stores manifest.json as a hard link to a.json, so the mod's manifest is only available if
  // the link is resolved to a copy of its target.
  fs::create_hard_link(stage / "Good" / "a.json", stage / "Good" / "manifest.json");
  write_text(stage / "Good" / "data.pck", "data");
  fs::create_symlink("data.pck", stage / "Good" / "sym.pck");
  fs::path a = pack_folder("links.rar", stage, {"-oh"});
  ::testing::internal::CaptureStderr();
  auto st = install_archive_into_mods(a, mods());
  // The installer's summary of skipped entries goes to standard error, which is captured around
  // the call.
  std::string log = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(st.ok()) << st.error();
  EXPECT_EQ(tree_listing(mods()), (Listing{"Good/", file("Good/a.json", manifest), file("Good/data.pck", "data"),
                                           file("Good/manifest.json", manifest)}));
  EXPECT_EQ(log, "[install] links.rar: skipped 1 entry (1 symbolic link)\n");

  // A hard link whose target was refused (its name, patched, leads outside) is left out, and the log says why.
  fs::remove_all(mods() / "Good");
  // Renames a.json to a name of the same length leading outside, so it is refused, and the hard
  // link manifest.json loses its target and is skipped too.
  patch_rar_names(a, {{"Good/a.json", "../../aa.js"}});
  ::testing::internal::CaptureStderr();
  st = install_archive_into_mods(a, mods());
  log = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(st.ok()) << st.error();
  EXPECT_EQ(tree_listing(mods()), (Listing{"Good/", file("Good/data.pck", "data")}));
  EXPECT_EQ(log,
            "[install] links.rar: skipped 3 entries (1 symbolic link, 1 hard link whose target is not in the archive, 1 "
            "name leading outside its folder)\n");
}

TEST_F(InstallTest, EntriesLeftOutAreCountedInTheLog) {
  std::string outside = (root_ / "outside").string();
  fs::path zip = archive("odd.zip"), seven = archive("odd.7z");
  // Both links are skipped, even link2 whose target lies inside the archive; the log counts them
  // together with the refused name.
  std::vector<ArchiveEntry> entries{{ArchiveEntry::File, "Good/manifest.json", kManifest},
                                    {ArchiveEntry::Symlink, "Good/link", outside},
                                    {ArchiveEntry::Symlink, "Good/link2", "manifest.json"},
                                    {ArchiveEntry::File, "../evil.txt", "EVIL"}};
  write_archive(zip, "zip", entries);
  write_archive(seven, "7z", entries);
  for (const fs::path& a : {zip, seven}) {
    fs::remove_all(mods());
    ::testing::internal::CaptureStderr();
    auto st = install_archive_into_mods(a, mods());
    std::string log = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(st.ok()) << st.error();
    EXPECT_EQ(tree_listing(mods()), (Listing{"Good/", file("Good/manifest.json", kManifest)}));
    // The counts pick singular or plural: "3 entries", "2 symbolic links", "1 name".
    EXPECT_EQ(log, "[install] " + a.filename().string() +
                       ": skipped 3 entries (2 symbolic links, 1 name leading outside its folder)\n");
  }
}

// zip -r, 7-Zip and rar store the empty folders as folder entries, and the installer must create
// them even though no file lies inside.
TEST_F(InstallTest, EmptyFoldersOfTheArchiveAreKept) {
  fs::path stage = root_ / "stage-empty";
  write_text(stage / "Good" / "manifest.json", kManifest);
  fs::create_directories(stage / "Good" / "saves" / "slot");
  fs::create_directories(stage / "Good" / "cache");
  for (std::string ext : {".zip", ".7z", ".rar"}) {
    if (ext == ".7z" && testing::seven_zip_tool().empty()) continue;
    fs::remove_all(mods());
    fs::path a = pack_folder("empty" + ext, stage);
    auto st = install_archive_into_mods(a, mods());
    ASSERT_TRUE(st.ok()) << ext << ": " << st.error();
    EXPECT_EQ(tree_listing(mods()), (Listing{"Good/", "Good/cache/", file("Good/manifest.json", kManifest),
                                             "Good/saves/", "Good/saves/slot/"}))
        << ext;
  }
}

TEST_F(InstallTest, AnExtractionOnAnotherFileSystemIsCopiedIntoPlace) {
  fs::path other = fs::path("/dev/shm") / ("asltmm-test-" + std::to_string(::getpid()));
  struct stat a {}, b {};
  // The test needs the temporary folder on a different device than the mods folder, judged by
  // st_dev; without a second file system it is skipped.
  if (::stat(root_.path().c_str(), &a) != 0 || ::stat("/dev/shm", &b) != 0 || a.st_dev == b.st_dev)
    GTEST_SKIP() << "no second file system for the temporary folder";
  fs::create_directories(other);
  // TMPDIR is changed for this test only; TearDown restores it.
  setenv("TMPDIR", other.c_str(), 1);
  Files files{{"Top/A/mod.json", kManifest}, {"Top/A/a.pck", "a"}, {"Top/B/mod.json", kManifest}, {"Top/B/sub/b.pck", "b"}};
  for (std::string ext : {".7z", ".rar"}) {
    if (ext == ".7z" && testing::seven_zip_tool().empty()) continue;
    fs::remove_all(mods());
    auto st = install_archive_into_mods(pack("across" + ext, files), mods());
    ASSERT_TRUE(st.ok()) << ext << ": " << st.error();
    EXPECT_EQ(tree_listing(mods()), (Listing{"A/", file("A/a.pck", "a"), file("A/mod.json", kManifest), "B/",
                                             file("B/mod.json", kManifest), "B/sub/", file("B/sub/b.pck", "b")}))
        << ext;
    // The extraction folder on the other file system is emptied, so placing the mods could not
    // leave anything behind there.
    EXPECT_TRUE(fs::is_empty(other)) << ext;
  }
  // remove_all with an error code does not throw if the folder cannot be removed.
  std::error_code ec;
  fs::remove_all(other, ec);
}

TEST_F(InstallTest, LargeEntriesAreStreamedNotHeldInMemory) {
  // 96 MB of zeros packs small; the entry ends in ".json", so the ZIP manifest pass meets it too.
  fs::path stage = root_ / "big";
  write_text(stage / "Good" / "manifest.json", kManifest);
  {
    std::ofstream out(stage / "Good" / "data.json", std::ios::binary);
    std::string block(1 << 20, '\0');
    // 96 blocks of 1 << 20 zero bytes: 96u << 20 = 100663296 bytes, which compress to little in
    // each format.
    for (int i = 0; i < 96; ++i) out.write(block.data(), static_cast<std::streamsize>(block.size()));
  }
  for (std::string ext : {".zip", ".7z", ".rar"}) {
    if (ext == ".7z" && testing::seven_zip_tool().empty()) continue;
    fs::path a = pack_folder("big" + ext, stage);
    struct rusage before {}, after {};
    getrusage(RUSAGE_SELF, &before);
    auto st = install_archive_into_mods(a, mods());
    getrusage(RUSAGE_SELF, &after);
    ASSERT_TRUE(st.ok()) << ext << ": " << st.error();
    EXPECT_EQ(fs::file_size(mods() / "Good" / "data.json"), 96u << 20) << ext;
    // ru_maxrss is the process's peak so far, in kilobytes, so the check fails only if this
    // install raises the peak by 48 MB or more, half the entry's size.
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 48 * 1024) << ext << ": peak memory grew by KB";
    fs::remove_all(mods() / "Good");
  }
}

// ---------------------------------------------------------------------------------------------------------------
// Failures and their texts.

TEST_F(InstallTest, ArchiveErrorsGiveTheirMessages) {
  // A bare end-of-central-directory record: its 4-byte signature and 18 zero bytes, 22 bytes in
  // all, a ZIP with no entries.
  std::string empty("PK\x05\x06", 4);
  empty.append(18, '\0');
  write_text(archive("x.zip"), empty);
  write_text(archive("garbage.zip"), "this is no zip archive at all");
  write_text(archive("Mod.tar.gz"), "x");
  write_text(archive("noext"), "x");

  struct Case {
    fs::path path;
    // prefix is what the error must start with and suffix what it must end with; an empty suffix
    // checks only the start.
    std::string prefix, suffix;
  } cases[] = {
      {archive("x.zip"), "压缩包为空: x.zip", ""},
      {archive("Mod.tar.gz"), "不支持的格式: .gz\n\n仅支持 .zip / .rar / .7z 格式的压缩包。", ""},
      {archive("noext"), "不支持的格式: .\n\n", "格式的压缩包。"},
      {archive("garbage.zip"), "无法读取压缩包: ", "\n\n该文件可能已损坏或不是有效的 ZIP 格式。"},
      {archive("missing.zip"), "无法读取压缩包: No such file or directory\n\n该文件可能已损坏或不是有效的 ZIP 格式。\n\nMOD 压缩包应",
       "ModName.pck (资源 MOD，可选)"},
      {archive("missing.7z"), "解压 7z 失败: ", "\n\n该文件可能已损坏或受密码保护。"},
      {archive("missing.rar"), "无法打开 RAR 压缩包: ", "\n\n该文件可能已损坏或受密码保护。"},
  };
  for (const auto& c : cases) {
    auto st = install_archive_into_mods(c.path, mods());
    ASSERT_FALSE(st.ok()) << c.path;
    EXPECT_EQ(st.error().rfind(c.prefix, 0), 0u) << st.error();
    // The size check comes first so that compare never starts before the beginning of a short
    // error text.
    EXPECT_TRUE(st.error().size() >= c.suffix.size() &&
                st.error().compare(st.error().size() - c.suffix.size(), c.suffix.size(), c.suffix) == 0)
        << st.error();
  }
  // None of the failures leaves anything in the mods folder or the temporary folder.
  EXPECT_TRUE(fs::is_empty(tmp()));
  EXPECT_TRUE(fs::is_empty(mods()));
}

TEST_F(InstallTest, ExtensionIsComparedIgnoringCase) {
  fs::path a = pack("Mod.zip", {{"MyMod/manifest.json", kManifest}});
  // Renamed after packing, since the packing helper picks its tool by the exact lower-case
  // extension.
  fs::rename(a, archive("Mod.ZIP"));
  ASSERT_TRUE(install_archive_into_mods(archive("Mod.ZIP"), mods()).ok());
  EXPECT_TRUE(fs::exists(mods() / "MyMod" / "manifest.json"));
}

TEST_F(InstallTest, PasswordProtectedArchivesFailAndLeaveNoTemporaryFolder) {
  std::string big(200000, 'x');
  Files files{{"Good/manifest.json", kManifest}, {"Good/data.bin", big}};
  struct Case {
    std::string name;
    std::vector<std::string> args;
    std::string expected;
  } cases[] = {
      {"pw.7z", {"-pSecret"}, "解压 7z 失败: "},
      {"hp.7z", {"-pSecret", "-mhe=on"}, "解压 7z 失败: "},
      {"pw.rar", {"-pSecret"}, "解压 RAR 条目失败: Password for encrypted archive not specified"},
      {"hp.rar", {"-hpSecret"}, "无法打开 RAR 压缩包: "},
  };
  for (const auto& c : cases) {
    if (c.name.find(".7z") != std::string::npos && testing::seven_zip_tool().empty()) continue;
    fs::path a = pack(c.name, files, c.args);
    auto st = install_archive_into_mods(a, mods());
    ASSERT_FALSE(st.ok()) << c.name;
    EXPECT_EQ(st.error().rfind(c.expected, 0), 0u) << c.name << ": " << st.error();
    EXPECT_TRUE(fs::is_empty(tmp())) << c.name;
  }
}

TEST_F(InstallTest, AnEncryptedZipEntryFailsAsPasswordProtected) {
  // The whole archive encrypted (its manifest too), and only a data file encrypted beside a plain manifest.
  Files files{{"Good/manifest.json", kManifest}, {"Good/data.bin", std::string(20000, 'x')}};
  fs::path whole = pack("whole.zip", files, {"-P", "Secret"});
  fs::path part = pack("part.zip", {{"Good/manifest.json", kManifest}});
  write_text(root_ / "stage-part" / "Good" / "data.bin", "secret data");
  // zip adds the encrypted data.bin to the existing part.zip, beside the unencrypted manifest
  // packed before it.
  ASSERT_EQ(run_tool({"zip", "-q", "-P", "Secret", part.string(), "Good/data.bin"}, root_ / "stage-part"), 0);
  const std::string ending = "\n\n该文件可能已损坏或受密码保护。";
  for (const fs::path& a : {whole, part}) {
    auto st = install_archive_into_mods(a, mods());
    ASSERT_FALSE(st.ok()) << a;
    EXPECT_EQ(st.error().rfind("解压 ZIP 失败: ", 0), 0u) << st.error();
    EXPECT_TRUE(st.error().ends_with(ending)) << st.error();
    EXPECT_TRUE(fs::is_empty(mods())) << a;
  }
}

// Bytes that do not compress, so that a set of small volumes has several of them.
std::string noise_bytes(size_t count, uint32_t seed) {
  std::string noise;
  for (size_t i = 0; i < count; ++i) {
    seed = seed * 1103515245u + 12345u;
    noise.push_back(static_cast<char>(seed >> 24));
  }
  return noise;
}

TEST_F(InstallTest, MultiVolumeRarStopsAtTheMissingVolume) {
  std::string noise = noise_bytes(400000, 12345);
  // -v100k splits the set into volumes of 100 KB and -m0 stores without compression, so 400000
  // bytes need several volumes.
  pack("set.rar", {{"Good/manifest.json", kManifest}, {"Good/data.bin", noise}}, {"-v100k", "-m0"});
  ASSERT_TRUE(fs::exists(archive("set.part2.rar")));
  // Installing from the first volume reads the whole set, as the full size of data.bin shows.
  auto whole = install_archive_into_mods(archive("set.part1.rar"), mods());
  ASSERT_TRUE(whole.ok()) << whole.error();
  EXPECT_EQ(fs::file_size(mods() / "Good" / "data.bin"), noise.size());

  fs::remove_all(mods() / "Good");
  fs::remove(archive("set.part2.rar"));
  auto st = install_archive_into_mods(archive("set.part1.rar"), mods());
  ASSERT_FALSE(st.ok());
  // With set.part2.rar gone the install fails on the entry that runs into it, and the extraction
  // folder is still removed.
  EXPECT_EQ(st.error(), "解压 RAR 条目失败: Could not open next volume");
  EXPECT_TRUE(fs::is_empty(tmp()));
}

TEST_F(InstallTest, AMultiVolumeRarSetInstallsOnceFromItsFirstVolume) {
  std::string noise = noise_bytes(300000, 54321);
  // A root manifest puts the whole set into one folder named after it.
  pack("set.rar", {{"manifest.json", kManifest}, {"data.bin", noise}}, {"-v100k", "-m0"});
  // The archives folder holds only this set's volumes here, and sorting puts set.part1.rar first.
  std::vector<std::string> volumes;
  for (const auto& e : fs::directory_iterator(archive("").parent_path())) volumes.push_back(e.path().string());
  std::sort(volumes.begin(), volumes.end());
  ASSERT_GE(volumes.size(), 3u);
  ASSERT_EQ(fs::path(volumes[0]).filename(), "set.part1.rar");
  const Listing installed{"set/", file("set/data.bin", noise), file("set/manifest.json", kManifest)};

  // Every volume dropped, the first one last.
  std::rotate(volumes.begin(), volumes.begin() + 1, volumes.end());
  auto all = install_paths(volumes, mods());
  ASSERT_TRUE(all.ok()) << all.error();
  EXPECT_EQ(*all, std::vector<std::string>{"set.part1.rar"});
  EXPECT_EQ(tree_listing(mods()), installed);

  // A later volume alone is led back to the first one beside it.
  fs::remove_all(mods() / "set");
  auto led = install_paths({archive("set.part2.rar").string()}, mods());
  ASSERT_TRUE(led.ok()) << led.error();
  EXPECT_EQ(*led, std::vector<std::string>{"set.part1.rar"});
  EXPECT_EQ(tree_listing(mods()), installed);

  // Without its first volume it is refused, and nothing stays.
  fs::remove_all(mods() / "set");
  fs::remove(archive("set.part1.rar"));
  auto alone = install_paths({archive("set.part2.rar").string()}, mods());
  ASSERT_FALSE(alone.ok());
  // Without the first volume the error names the volume given, and nothing is installed.
  EXPECT_EQ(alone.error().rfind("RAR 分卷压缩包须从第一卷安装: set.part2.rar\n\n", 0), 0u) << alone.error();
  EXPECT_TRUE(fs::is_empty(mods()));
  EXPECT_TRUE(fs::is_empty(tmp()));
}

TEST(RarResultText, NamesEveryCodeByStage) {
  struct Case {
    // A result code can mean different things by the stage it came from, such as 12 at Open,
    // Header or Extract; codes without their own text, such as 21 and 99, give "Unknown error".
    int code;
    RarStage stage;
    std::string text;
  } cases[] = {
      {0, RarStage::Open, "Success"},
      {10, RarStage::Header, "Archive end"},
      {11, RarStage::Extract, "Not enough memory"},
      {12, RarStage::Open, "Archive header damaged"},
      {12, RarStage::Header, "File header damaged"},
      {12, RarStage::Extract, "File CRC error"},
      {13, RarStage::Open, "Not a RAR archive"},
      {14, RarStage::Open, "Unknown encryption"},
      {14, RarStage::Header, "Unknown archive format"},
      {14, RarStage::Extract, "Unknown archive format"},
      {15, RarStage::Extract, "Could not open next volume"},
      {15, RarStage::Open, "Could not open archive"},
      {15, RarStage::Header, "Could not open archive"},
      {16, RarStage::Extract, "Could not create file"},
      {17, RarStage::Extract, "Could not close file"},
      {18, RarStage::Extract, "Read error"},
      {19, RarStage::Extract, "Write error"},
      {20, RarStage::Open, "Archive comment was truncated to fit to buffer"},
      {21, RarStage::Extract, "Unknown error"},
      {22, RarStage::Extract, "Password for encrypted archive not specified"},
      {23, RarStage::Extract, "Cannot open file source for reference record"},
      {24, RarStage::Extract, "Wrong password was specified"},
      {99, RarStage::Extract, "Unknown error"},
  };
  for (const auto& c : cases) EXPECT_EQ(rar_result_text(c.code, c.stage), c.text) << c.code;
}

// ---------------------------------------------------------------------------------------------------------------
// Folders and the install loop.

TEST_F(InstallTest, FoldersAreCopiedUnderTheirOwnNameAndMerged) {
  write_text(root_ / "picked" / "MyMod" / "manifest.json", kManifest);
  write_text(root_ / "picked" / "MyMod" / "Wrapped" / "x.txt", "x");
  write_text(mods() / "MyMod" / "user.cfg", "mine");
  // A folder is copied under its own name and merged: user.cfg stays, and the Wrapped folder is
  // kept as it is, not unwrapped.
  ASSERT_TRUE(install_mod_folder(root_ / "picked" / "MyMod", mods()).ok());
  EXPECT_EQ(tree_listing(mods()),
            (Listing{"MyMod/", "MyMod/Wrapped/", file("MyMod/Wrapped/x.txt", "x"), file("MyMod/manifest.json", kManifest),
                     file("MyMod/user.cfg", "mine")}));

  // A link to a folder is installed under the link's name; a trailing "/" changes nothing.
  fs::create_symlink(root_ / "picked" / "MyMod", root_ / "picked" / "Linked");
  // A link to a folder takes the link's name, not its target's.
  ASSERT_TRUE(install_mod_folder(root_ / "picked" / "Linked", mods()).ok());
  EXPECT_TRUE(fs::exists(mods() / "Linked" / "manifest.json"));
  // A trailing "/" still yields the folder's name, so no "unknown_mod" folder appears.
  ASSERT_TRUE(install_mod_folder((root_ / "picked" / "MyMod").string() + "/", mods()).ok());
  EXPECT_FALSE(fs::exists(mods() / "unknown_mod"));

  auto st = install_mod_folder(root_ / "picked" / "none", mods());
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error(), "不是有效的文件夹: " + (root_ / "picked" / "none").string());
}

TEST_F(InstallTest, AModNamedLikeADisabledOneIsInstalledIntoThatOne) {
  const std::string v2 = R"({"id":"good","name":"Good","version":"2"})";
  // The disabled-mods folder beside mods, passed to install_paths as a folder to look in: a mod
  // already there is updated in place instead of being installed again into mods.
  fs::path disabled = mods().parent_path() / "mods_disabled";
  write_text(root_ / "picked" / "MyMod" / "manifest.json", v2);
  write_text(root_ / "picked" / "MyMod" / "a.dll", "v2");
  struct Source {
    std::string label;
    fs::path path;
  } sources[] = {
      {"zip", pack("mod.zip", {{"MyMod/manifest.json", v2}, {"MyMod/a.dll", "v2"}})},
      {"7z", pack("mod.7z", {{"MyMod/manifest.json", v2}, {"MyMod/a.dll", "v2"}})},
      // Installed as a wrapper, then lifted out of it under the mod's name.
      {"wrapped", pack("wrapped.zip", {{"MyMod-2.0/MyMod/Manifest.JSON", v2}, {"MyMod-2.0/MyMod/a.dll", "v2"}})},
      {"folder", root_ / "picked" / "MyMod"},
  };
  for (const Source& s : sources) {
    SCOPED_TRACE(s.label);
    fs::remove_all(mods());
    fs::remove_all(disabled);
    write_text(disabled / "MyMod" / "manifest.json", kManifest);
    write_text(disabled / "MyMod" / "a.dll", "v1");
    write_text(disabled / "MyMod" / "user.cfg", "mine");
    auto st = install_paths({s.path.string()}, mods(), {disabled});
    ASSERT_TRUE(st.ok()) << st.error();
    std::string manifest = s.label == "wrapped" ? "MyMod/Manifest.JSON" : "MyMod/manifest.json";
    Listing expected{"MyMod/", file("MyMod/a.dll", "v2"), file(manifest, v2), file("MyMod/user.cfg", "mine")};
    // The wrapped archive brings Manifest.JSON, so the old manifest.json remains beside it.
    if (s.label == "wrapped") expected.push_back(file("MyMod/manifest.json", kManifest));
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(tree_listing(disabled), expected) << "merged, nothing of the stage left over";
    EXPECT_EQ(tree_listing(mods()), Listing{}) << "no second copy";
  }
}

TEST_F(InstallTest, TheModsFolderOrAFolderAroundItIsRefused) {
  write_text(mods() / "MyMod" / "manifest.json", kManifest);
  auto before = tree_listing(root_.path());
  // The mods folder itself and every folder containing it are refused, so none of them can be
  // copied into itself.
  for (const fs::path& p : {mods(), mods().parent_path(), root_.path()}) {
    auto st = install_mod_folder(p, mods());
    EXPECT_FALSE(st.ok()) << p;
  }
  // A mod folder dropped from inside the mods folder is already where it belongs.
  EXPECT_TRUE(install_mod_folder(mods() / "MyMod", mods()).ok());
  EXPECT_EQ(tree_listing(root_.path()), before);
}

TEST_F(InstallTest, InstallPathsStopsAtTheFirstFailure) {
  fs::path a = pack("one.zip", {{"One/manifest.json", kManifest}});
  write_text(root_ / "Two" / "manifest.json", kManifest);
  // The result names each input that was installed: an archive by its file name, a folder by its
  // name.
  auto done = install_paths({a.string(), (root_ / "Two").string()}, mods());
  ASSERT_TRUE(done.ok()) << done.error();
  EXPECT_EQ(*done, (std::vector<std::string>{"one.zip", "Two"}));

  // The unsupported ".tar" fails the call; the error starts with the unsupported-format message
  // for its extension.
  auto failed = install_paths({(root_ / "Two").string(), archive("bad.tar").string(), a.string()}, mods());
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().rfind("不支持的格式: .tar", 0), 0u);
}

}  // namespace
}  // namespace aslt
