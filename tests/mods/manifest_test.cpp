// Recognising mods and writing their records.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "fakes/steam_fixture.h"
#include "mods/manifest.h"
#include "mods/mod_info.h"
#include "mods/mod_reply.h"
#include "util/json_file.h"

namespace aslt {
namespace {

namespace fs = std::filesystem;
using fakes::manifest_text;
using fakes::TempHome;
using fakes::write_text;

std::vector<std::string> keys_of(const ojson& o) {
  std::vector<std::string> out;
  for (auto it = o.begin(); it != o.end(); ++it) out.push_back(it.key());
  return out;
}

// manifest_from_json accepts only a JSON object whose "id" and "name" are both strings; a numeric
// id, a missing id, a null name or an array at the top all give no manifest. Optional keys of the
// wrong type do not reject the manifest. They come out as null in the record, while a dependencies
// array keeps only its string elements (["a",3,"b"] gives ["a","b"]) and an empty array stays []
// rather than null.
TEST(Manifest, KeysOfTheWrongTypeCountAsAbsent) {
  struct Case {
    const char* text;
    bool is_manifest;
    // Compared with the dumped JSON text; left empty, and never read, for texts that are not
    // manifests.
    const char* dependencies;  // the record's dependencies as JSON
    // "null" whenever the manifest's affects_gameplay is absent or not a boolean, as the "yes"
    // case shows.
    const char* affects_gameplay;
  };
  const Case cases[] = {
      {R"({"id":"a","name":"A"})", true, "null", "null"},
      {R"({"id":3,"name":"A"})", false, "", ""},
      {R"({"name":"A"})", false, "", ""},
      {R"({"id":"a","name":null})", false, "", ""},
      {R"(["id","name"])", false, "", ""},
      {R"({"id":"a","name":"A","dependencies":["a",3,"b"],"affects_gameplay":true})", true, R"(["a","b"])", "true"},
      {R"({"id":"a","name":"A","dependencies":"a","affects_gameplay":"yes"})", true, "null", "null"},
      {R"({"id":"a","name":"A","dependencies":[]})", true, "[]", "null"},
  };
  for (const Case& c : cases) {
    // Each failure names the JSON text of its case, since all cases share one test.
    SCOPED_TRACE(c.text);
    std::optional<ModManifest> m = manifest_from_json(json::parse(c.text));
    ASSERT_EQ(m.has_value(), c.is_manifest);
    // A rejected text has no record to check, and its expected values are empty.
    if (!m) continue;
    // Only the two fields taken from the manifest are set, so the comparison sees how they travel
    // from manifest_from_json through mod_info_json and nothing else.
    ModInfo info;
    info.dependencies = m->dependencies;
    info.affects_gameplay = m->affects_gameplay;
    ojson o = mod_info_json(info);
    EXPECT_EQ(o["dependencies"].dump(), c.dependencies);
    EXPECT_EQ(o["affects_gameplay"].dump(), c.affects_gameplay);
  }
}

// read_json_file is called with a 1 MiB limit (1 << 20). A single leading UTF-8 byte order mark is
// dropped, but a second one makes the read fail, as do invalid UTF-8, cut-off JSON, an empty file
// and a missing path.
TEST(ReadJsonFile, DropsOneByteOrderMarkAndRefusesWhatIsNotJson) {
  TempHome dir;
  // Every case rewrites the same file, so each read sees only the bytes of its own case.
  auto read = [&](const std::string& bytes) {
    write_text(dir.home() / "f.json", bytes);
    return read_json_file(dir.home() / "f.json", 1 << 20);
  };
  EXPECT_TRUE(read("\xEF\xBB\xBF{\"id\":\"a\"}"));
  EXPECT_FALSE(read("\xEF\xBB\xBF\xEF\xBB\xBF{}"));
  EXPECT_FALSE(read("{\"id\":\"\xFF\"}"));  // not UTF-8
  EXPECT_FALSE(read("{\"id\":"));
  EXPECT_FALSE(read(""));
  EXPECT_FALSE(read_json_file(dir.home() / "missing.json", 1 << 20));
  // Nesting: 128 levels are read, one more is not; brackets inside strings do not count.
  EXPECT_TRUE(read(std::string(128, '[') + std::string(128, ']')));
  EXPECT_FALSE(read(std::string(129, '[') + std::string(129, ']')));
  // The 300 brackets sit inside a string that also holds an escaped quote, so the read must track
  // strings and escapes to know that these brackets are no nesting.
  EXPECT_TRUE(read("[\"" + std::string(300, '[') + "\\\"\"]"));
}

// mod_info_json always writes the 17 base keys in a fixed order, with absent optional values as
// null. Nexus data, a cover image and a Workshop id add keys only when set.
TEST(ModInfoJson, KeysInOrderAndOptionalKeysLeftOut) {
  ModInfo m;
  m.id = "x";
  m.name = "X";
  m.files = {"manifest.json"};
  m.size = 12;
  // The JSON keys mix camelCase (instanceKey, isFolder) and snake_case (has_dll,
  // affects_gameplay), so a renamed key changes the record others read.
  std::vector<std::string> base = {"id", "name", "author", "version", "description", "dependencies",
                                   "affects_gameplay", "has_dll", "has_pck", "enabled", "instanceKey", "folderName",
                                   "isFolder", "path", "files", "size", "isWorkshop"};
  ojson plain = mod_info_json(m);
  EXPECT_EQ(keys_of(plain), base);
  // author was never set, yet its key is present with a null value rather than left out.
  EXPECT_TRUE(plain["author"].is_null());

  m.nexus = ojson{{"modId", 5}};
  m.cover_image = "data:image/png;base64,AA==";
  m.workshop_id = "123";
  m.is_workshop = true;
  std::vector<std::string> full = base;
  // Index 16 is "isWorkshop", so "nexus" and "coverImage" go between "size" and "isWorkshop",
  // while "workshopId" goes last.
  full.insert(full.begin() + 16, {"nexus", "coverImage"});
  full.push_back("workshopId");
  ojson all = mod_info_json(m);
  EXPECT_EQ(keys_of(all), full);
  EXPECT_EQ(all["workshopId"], "123");
}

// A failure has all four keys, with mods and installed null. A success with an empty list gives
// mods as [] rather than null, and respond_mod_result marks the reply resolved.
TEST(ModResultJson, FailureHasAllFourKeys) {
  EXPECT_EQ(mod_result_json(ModResult::failure("找不到 MOD 文件")).dump(),
            R"({"success":false,"error":"找不到 MOD 文件","mods":null,"installed":null})");
  Reply r = respond_mod_result(ModResult::ok({}));
  EXPECT_TRUE(r.resolved);
  EXPECT_EQ(r.value.dump(), R"({"success":true,"error":null,"mods":[],"installed":null})");
}

// companion_names keeps the names that start with the manifest's stem followed by a point, except
// the manifest itself. The match is case-sensitive ("foo.dll" is out), and "Foobar.dll" is out
// because no point follows the stem. A name is also left out when it starts with the stem of a
// longer manifest that is_manifest reports, so "Foo.bar.dll" goes to Foo.bar.json while
// "Foo.barx.dll" stays. From Foo.bar.json's side, "Foo.dll" never matches the stem "Foo.bar.".
TEST(Companions, NamesOfTheStemAndAPointThatNoOtherModClaims) {
  struct Case {
    const char* manifest;
    std::vector<std::string> names;
    // is_manifest is built from this list, so a name that ends in .json but is not listed here
    // counts as a plain companion, as the third case shows.
    std::vector<std::string> manifests;  // the names that are other single-file mods' manifests
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"Foo.json",
       {"Foo.cover.png", "Foo.dll", "Foo.json", "Foo.pck", "Foobar.dll", "foo.dll"},
       {},
       {"Foo.cover.png", "Foo.dll", "Foo.pck"}},
      // Foo.bar.json is a mod of its own: it keeps its manifest and its companions.
      {"Foo.json",
       {"Foo.bar.dll", "Foo.bar.json", "Foo.barx.dll", "Foo.dll", "Foo.json"},
       {"Foo.bar.json"},
       {"Foo.barx.dll", "Foo.dll"}},
      // A name that looks like a manifest but is none stays a companion.
      {"Foo.json", {"Foo.bar.dll", "Foo.bar.json", "Foo.json"}, {}, {"Foo.bar.dll", "Foo.bar.json"}},
      // The longer stem's own companions, and its own view of the shorter stem.
      {"Foo.bar.json",
       {"Foo.bar.dll", "Foo.bar.json", "Foo.dll", "Foo.json"},
       {"Foo.json"},
       {"Foo.bar.dll"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.manifest);
    auto is_manifest = [&](const std::string& n) {
      return std::find(c.manifests.begin(), c.manifests.end(), n) != c.manifests.end();
    };
    EXPECT_EQ(companion_names(c.manifest, c.names, is_manifest), c.expected);
  }
}

// Each test gets a fresh temporary home, and at() places a relative name under it.
class ReadModManifest : public ::testing::Test {
 protected:
  TempHome dir;
  fs::path at(const std::string& name) { return dir.home() / name; }
};

// In a folder, only direct entries ending in lowercase ".json" are candidates. a.json has no id,
// and a.dir.json is a directory. b.json is the first that qualifies. Mod.JSON is not taken even
// though it sorts first in byte order, because its extension is upper case.
TEST_F(ReadModManifest, FolderModTakesTheFirstCandidateThatQualifies) {
  write_text(at("M/a.json"), R"({"name":"no id"})");
  write_text(at("M/a.dir.json/inner.txt"), "a folder is no manifest");
  write_text(at("M/b.json"), manifest_text("b", "B", {{"version", "1.2"}}));
  write_text(at("M/lib.dll"), "12345");
  write_text(at("M/sub/deep.pck"), "123");
  write_text(at("M/Mod.JSON"), manifest_text("upper", "Upper"));
  std::optional<ModInfo> m = read_mod_manifest(at("M"), "M", false);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->id, "b");
  EXPECT_EQ(m->version, "1.2");
  // Direct entries only, in byte order, so the upper-case "Mod.JSON" comes first.
  EXPECT_EQ(m->files, (std::vector<std::string>{"Mod.JSON", "a.dir.json", "a.json", "b.json", "lib.dll", "sub"}));
  EXPECT_TRUE(m->is_folder);
  EXPECT_TRUE(m->has_dll);
  EXPECT_FALSE(m->has_pck);  // deep.pck is not a direct entry
  // The third argument of read_mod_manifest is the enabled state copied into the record.
  EXPECT_FALSE(m->enabled);
  EXPECT_EQ(m->instance_key, at("M").string());
  EXPECT_EQ(m->path, m->instance_key);
  EXPECT_EQ(m->folder_name, "M");
  // The size sums every file under the folder at any depth, including the file inside the folder
  // named a.dir.json.
  fs::path all[] = {at("M/a.dir.json/inner.txt"), at("M/a.json"), at("M/b.json"), at("M/lib.dll"), at("M/sub/deep.pck"), at("M/Mod.JSON")};
  uint64_t size = 0;
  for (const fs::path& p : all) size += fs::file_size(p);
  EXPECT_EQ(m->size, size);
}

// Each of these paths gives no mod: a folder whose only manifest ends in ".JSON", a hidden file, a
// manifest with a numeric id, a manifest with a .txt extension, an empty folder, a missing path
// and a named pipe.
TEST_F(ReadModManifest, WhatIsNoMod) {
  write_text(at("Upper/Mod.JSON"), manifest_text("a", "A"));
  write_text(at(".hidden.json"), manifest_text("a", "A"));
  write_text(at("numeric.json"), R"({"id":1,"name":"A"})");
  write_text(at("plain.txt"), manifest_text("a", "A"));
  fs::create_directories(at("empty"));
  // The assert stops the test if the pipe cannot be made, so the check below really covers a pipe.
  ASSERT_EQ(::mkfifo(at("pipe.json").c_str(), 0600), 0);  // would block a reader forever
  for (const char* name : {"Upper", ".hidden.json", "numeric.json", "plain.txt", "empty", "missing.json", "pipe.json"})
    EXPECT_FALSE(read_mod_manifest(at(name), name, true)) << name;
}

// The bound is 16 MiB (16 << 20 = 16777216 bytes) and is inclusive. A manifest of exactly that
// many bytes is read, one byte more is refused. In a folder, an oversized candidate is passed over
// for the next one rather than failing the whole folder.
TEST_F(ReadModManifest, JsonLargerThanAManifestIsNotRead) {
  const uint64_t bound = uint64_t{16} << 20;
  const std::string big_manifest = manifest_text("big", "Big");
  // 64 GiB that are not there: reading them whole would need that much memory.
  write_text(at("M/a.json"), big_manifest);
  // A sparse 64 GiB file (64 << 30) takes almost no disk, so only its reported size can keep it
  // from being read.
  ASSERT_EQ(::truncate(at("M/a.json").c_str(), off_t{64} << 30), 0);
  write_text(at("M/b.json"), manifest_text("b", "B"));
  write_text(at("Big.json"), big_manifest);
  ASSERT_EQ(::truncate(at("Big.json").c_str(), off_t{64} << 30), 0);
  // A real manifest padded to the bound, and one byte past it.
  write_text(at("AtBound/manifest.json"), big_manifest + std::string(bound - big_manifest.size(), ' '));
  write_text(at("PastBound/manifest.json"), big_manifest + std::string(bound + 1 - big_manifest.size(), ' '));

  std::optional<ModInfo> m = read_mod_manifest(at("M"), "M", true);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->id, "b");
  EXPECT_FALSE(read_mod_manifest(at("Big.json"), "Big.json", true));
  EXPECT_TRUE(read_mod_manifest(at("AtBound"), "AtBound", true));
  EXPECT_FALSE(read_mod_manifest(at("PastBound"), "PastBound", true));
}

TEST_F(ReadModManifest, SingleFileModWithItsCompanions) {
  write_text(at("Foo.json"), "\xEF\xBB\xBF" + manifest_text("foo", "Foo"));
  write_text(at("Foo.dll"), "1234");
  write_text(at("Foo.pck"), "12");
  write_text(at("Foobar.dll"), "123456789");
  write_text(at("Foo.cover.png"), "1");
  fs::create_directories(at("Foo.extra"));
  write_text(at("Foo.extra/inner.bin"), "1234567");
  write_text(at("Foo.sub.json"), manifest_text("sub", "Sub"));
  write_text(at("Foo.sub.dll"), "123");
  std::optional<ModInfo> m = read_mod_manifest(at("Foo.json"), "Foo.json", true);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->files, (std::vector<std::string>{"Foo.json", "Foo.cover.png", "Foo.dll", "Foo.extra", "Foo.pck"}));
  EXPECT_TRUE(m->has_dll);
  EXPECT_TRUE(m->has_pck);
  EXPECT_FALSE(m->is_folder);
  EXPECT_EQ(m->folder_name, "Foo");
  EXPECT_EQ(m->instance_key, at("Foo.json").string());
  // For a single file, path is the containing folder, instance_key is the manifest itself and
  // folder_name is the stem "Foo".
  EXPECT_EQ(m->path, dir.home().string());
  // The companion folder counts 0.
  EXPECT_EQ(m->size, fs::file_size(at("Foo.json")) + 4 + 2 + 1);

  std::optional<ModInfo> sub = read_mod_manifest(at("Foo.sub.json"), "Foo.sub.json", true);
  ASSERT_TRUE(sub);
  // Foo.sub.json claims Foo.sub.dll as its own companion, even though Foo.json passed over it.
  EXPECT_EQ(sub->files, (std::vector<std::string>{"Foo.sub.json", "Foo.sub.dll"}));
  EXPECT_FALSE(sub->has_pck);
}

// A mod reached through a directory link is read and counts as a folder. Its size counts the
// manifest, data.bin (10 bytes) and alias.bin at its target's size (10 more), while the looping
// directory link adds nothing.
TEST_F(ReadModManifest, LinksAreFollowedForTheModButNotWalkedForItsSize) {
  write_text(at("real/manifest.json"), manifest_text("a", "A"));
  write_text(at("real/data.bin"), "1234567890");
  fs::create_directory_symlink(at("real"), at("real/loop"));     // would never end if walked
  fs::create_symlink(at("real/data.bin"), at("real/alias.bin"));  // a link to a file counts its target
  fs::create_directory_symlink(at("real"), at("linked"));
  std::optional<ModInfo> m = read_mod_manifest(at("linked"), "linked", true);
  ASSERT_TRUE(m);
  EXPECT_TRUE(m->is_folder);
  EXPECT_EQ(m->size, fs::file_size(at("real/manifest.json")) + 10 + 10);
  // dir_size gives 0 for a path that does not exist, rather than failing.
  EXPECT_EQ(dir_size(at("missing")), 0u);
}

}  // namespace
}  // namespace aslt
