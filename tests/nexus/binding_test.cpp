// Binding sidecars: names, the strict reader, the writer, the cache and the update test.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>

#include "nexus/binding.h"
#include "util/files.h"
#include "util/temp_dir.h"

namespace aslt {
namespace {

// Creates a fresh directory under /tmp with the given prefix when constructed. A failed creation
// is recorded as a non-fatal expectation failure, so the test still runs on.
class TempDir : public aslt::TempDir {
 public:
  TempDir() { EXPECT_TRUE(create("/tmp", "asltmm-binding-").ok()); }
};

// Creates any missing parent directories first, because the atomic writer is given only the file
// path. The ASSERT inside this void helper returns from the helper only, not from the calling
// test.
void put(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  ASSERT_TRUE(write_file_atomic(file, text).ok());
}

// Fills every binding and cache field so that a round trip exercises each key. The negative
// latest_uploaded_timestamp checks that signed values survive. An installed file id of 110 against
// a latest of 120 makes an update available, which the ModBinding test relies on.
NexusBindingFile full_binding() {
  NexusCacheFile c;
  c.name = "Lattice Tweaks";
  c.version = "1.2";
  c.author = "ModAuthor";
  c.picture_url = "https://example.invalid/p.png";
  c.summary = "Sum";
  c.endorsement_count = 56;
  c.mod_downloads = 1234;
  c.updated_timestamp = 1700000000;
  c.fetched_at = "1700000100";
  c.latest_file_id = 120;
  c.latest_file_name = "New-1.2.zip";
  c.latest_version = "1.2";
  c.latest_uploaded_timestamp = -1;
  NexusBindingFile b;
  b.domain = "ashenlattice";
  b.mod_id = 47;
  b.bound_at = "1690000000";
  b.cache = c;
  b.file_id = 110;
  b.installed_file_name = "Mid-1.1.zip";
  return b;
}

// The boolean picks the form. A folder mod keeps its sidecar inside its own folder under a fixed
// name. A single-file mod gets one beside it, named after the mod plus a suffix. Legacy names
// follow the same two forms with other suffixes.
TEST(SidecarNames, FolderAndSingleFileMods) {
  EXPECT_EQ(nexus_sidecar_path("/g/mods/A", "A", true), fs::path("/g/mods/A/.asltmm.nexus"));
  EXPECT_EQ(nexus_sidecar_path("/g/mods", "Foo", false), fs::path("/g/mods/Foo.nexus.meta"));
  EXPECT_EQ(legacy_sidecar_path("/g/mods/A", "A", true), fs::path("/g/mods/A/nexus.json"));
  EXPECT_EQ(legacy_sidecar_path("/g/mods", "Foo", false), fs::path("/g/mods/Foo.nexus.json"));
}

TEST(SidecarFile, RoundTripsWithExactForm) {
  TempDir dir;
  fs::path file = dir.path() / "new" / "folder" / ".asltmm.nexus";  // missing parents are created
  ASSERT_TRUE(write_binding_file(file, full_binding()).ok());
  // The comparison is byte for byte: two-space indent, keys in declaration order, no trailing
  // newline. Reordering fields or changing the formatter breaks it.
  EXPECT_EQ(read_file(file).value(), R"({
  "domain": "ashenlattice",
  "modId": 47,
  "boundAt": "1690000000",
  "cache": {
    "name": "Lattice Tweaks",
    "version": "1.2",
    "author": "ModAuthor",
    "pictureUrl": "https://example.invalid/p.png",
    "summary": "Sum",
    "endorsementCount": 56,
    "modDownloads": 1234,
    "updatedTimestamp": 1700000000,
    "fetchedAt": "1700000100",
    "latestFileId": 120,
    "latestFileName": "New-1.2.zip",
    "latestVersion": "1.2",
    "latestUploadedTimestamp": -1
  },
  "fileId": 110,
  "installedFileName": "Mid-1.1.zip"
})");
  // Reading back must equal the written struct, so reader and writer agree on every field.
  EXPECT_EQ(read_binding_file(file), full_binding());
  // Only the sidecar is left: the temporary file was renamed into place.
  EXPECT_EQ(list_dir_sorted(file.parent_path()).size(), 1u);

  // Unset optional fields are left out entirely. boundAt and fetchedAt are still written as empty
  // strings, and an empty cache object still appears.
  NexusBindingFile minimal;
  minimal.domain = "d";
  minimal.mod_id = 1;
  minimal.cache = NexusCacheFile{};
  ASSERT_TRUE(write_binding_file(file, minimal).ok());
  EXPECT_EQ(read_file(file).value(), "{\n  \"domain\": \"d\",\n  \"modId\": 1,\n  \"boundAt\": \"\",\n"
                                     "  \"cache\": {\n    \"fetchedAt\": \"\"\n  }\n}");
  EXPECT_EQ(read_binding_file(file), minimal);
  // An absent binding becomes JSON null. A present one becomes the same object as in the file,
  // here dumped compactly.
  EXPECT_EQ(write_binding_field(std::nullopt), ojson(nullptr));
  EXPECT_EQ(write_binding_field(minimal).dump(), R"({"domain":"d","modId":1,"boundAt":"","cache":{"fetchedAt":""}})");
}

TEST(SidecarFile, StrictReader) {
  struct Case {
    std::string text;
    bool bound;
    const char* why;
  };
  // From the table: one leading byte-order mark is tolerated but not two. Trailing white space is
  // allowed; other trailing text is not. A known key given twice is refused, while an unknown key
  // given twice is ignored. null is allowed for cache, fileId and installedFileName but not for
  // boundAt or fetchedAt. modId is an unsigned 64-bit integer, so 18446744073709551615 fits and
  // one more does not. The cache counts are signed 64-bit, so 9223372036854775808 overflows.
  const Case cases[] = {
      {"\xEF\xBB\xBF{\"domain\":\"d\",\"modId\":5}", true, "byte-order mark"},
      {"\xEF\xBB\xBF\xEF\xBB\xBF{\"domain\":\"d\",\"modId\":5}", false, "two byte-order marks"},
      {"{\"domain\":\"d\",\"modId\":5}  \n", true, "white space after"},
      {"{\"domain\":\"d\",\"modId\":5} x", false, "text after the object"},
      {"{\"domain\":\"d\",\"modId\":5}{}", false, "second value"},
      {"{\"domain\":\"d\",\"modId\":\"5\"}", false, "modId as text"},
      {"{\"domain\":\"d\",\"modId\":-5}", false, "negative modId"},
      {"{\"domain\":\"d\",\"modId\":5.0}", false, "fractional modId"},
      {"{\"domain\":\"d\",\"modId\":18446744073709551615}", true, "largest modId"},
      {"{\"domain\":\"d\",\"modId\":18446744073709551616}", false, "modId too large"},
      {"{\"modId\":5}", false, "no domain"},
      {"{\"domain\":\"d\"}", false, "no modId"},
      {"{\"domain\":\"d\",\"domain\":\"e\",\"modId\":5}", false, "domain twice"},
      {"{\"domain\":\"d\",\"modId\":5,\"x\":1,\"x\":2}", true, "unknown key twice"},
      {"{\"domain\":\"d\",\"modId\":5,\"extra\":{\"a\":[1]}}", true, "unknown key"},
      {"{\"Domain\":\"d\",\"modId\":5}", false, "keys are case-sensitive"},
      {"{\"domain\":null,\"modId\":5}", false, "null domain"},
      {"{\"domain\":\"d\",\"modId\":5,\"boundAt\":null}", false, "null boundAt"},
      {"{\"domain\":\"d\",\"modId\":5,\"boundAt\":17}", false, "boundAt as number"},
      {"{\"domain\":\"d\",\"modId\":5,\"cache\":null,\"fileId\":null,\"installedFileName\":null}", true, "nulls"},
      {"{\"domain\":\"d\",\"modId\":5,\"cache\":\"x\"}", false, "cache as text"},
      {"{\"domain\":\"d\",\"modId\":5,\"cache\":{\"fetchedAt\":null}}", false, "null fetchedAt"},
      {"{\"domain\":\"d\",\"modId\":5,\"cache\":{\"name\":\"a\",\"name\":\"b\"}}", false, "cache key twice"},
      {"{\"domain\":\"d\",\"modId\":5,\"cache\":{\"q\":1,\"q\":2}}", true, "unknown cache key twice"},
      {"{\"domain\":\"d\",\"modId\":5,\"cache\":{\"endorsementCount\":9223372036854775808}}", false, "i64 overflow"},
      {"{\"domain\":\"d\",\"modId\":5,\"cache\":{\"modDownloads\":1.5}}", false, "fraction"},
      {"{\"domain\":\"d\",\"modId\":5,\"cache\":{\"latestFileId\":-1}}", false, "negative file id"},
      {"{\"domain\":\"d\",\"modId\":5,\"fileId\":\"7\"}", false, "fileId as text"},
      {"[\"d\",5]", true, "array form"},
      {"[\"d\",5,\"1\",[\"n\",\"v\",null,null,null,1,2,3,\"9\"],7,\"f.zip\"]", true, "array form with cache"},
      {"[\"d\"]", false, "array without modId"},
      {"[\"d\",5,\"1\",null,null,null,\"extra\"]", false, "array too long"},
      {"[\"d\",5,\"1\",{\"name\":\"a\",\"name\":\"b\"}]", false, "array form, cache key twice"},
      {"[null,5]", false, "array form, null domain"},
      {"\"d\"", false, "a text"},
      {"", false, "empty"},
      {"{\"domain\":\"d\xff\",\"modId\":5}", false, "invalid UTF-8"},
  };
  // Only acceptance is checked here; field contents of the array form are checked below.
  for (const Case& c : cases) EXPECT_EQ(parse_binding_file(c.text).has_value(), c.bound) << c.why;

  // The array form is positional: domain, modId, boundAt, cache, fileId, installedFileName, with
  // at most six elements. The cache array follows the cache field order. In this case "n" is the
  // name, the third element null leaves author unset, 3 at index 7 is updated_timestamp and "9" at
  // index 8 is fetchedAt.
  std::optional<NexusBindingFile> array =
      parse_binding_file("[\"d\",5,\"1\",[\"n\",\"v\",null,null,null,1,2,3,\"9\"],7,\"f.zip\"]");
  ASSERT_TRUE(array && array->cache);
  EXPECT_EQ(array->cache->name, "n");
  EXPECT_EQ(array->cache->author, std::nullopt);
  EXPECT_EQ(array->cache->updated_timestamp, 3);
  EXPECT_EQ(array->cache->fetched_at, "9");
  EXPECT_EQ(array->file_id, 7u);
  EXPECT_EQ(array->installed_file_name, "f.zip");

  // A missing boundAt or fetchedAt reads as an empty string. An empty cache object still yields a
  // cache, while a null cache yields none.
  std::optional<NexusBindingFile> sparse = parse_binding_file("{\"domain\":\"d\",\"modId\":5,\"cache\":{}}");
  ASSERT_TRUE(sparse && sparse->cache);
  EXPECT_EQ(sparse->bound_at, "");
  EXPECT_EQ(sparse->cache->fetched_at, "");
  EXPECT_EQ(parse_binding_file("{\"domain\":\"d\",\"modId\":5,\"cache\":null}")->cache, std::nullopt);
}

// The reader keeps no unknown keys, so a read then rewrite drops them. A missing file reads as
// nullopt, not as an error.
TEST(SidecarFile, UnknownKeysAreGoneAfterRewrite) {
  TempDir dir;
  fs::path file = dir.path() / "Foo.nexus.meta";
  put(file, "{\"domain\":\"d\",\"modId\":5,\"legacyNote\":\"x\"}");
  std::optional<NexusBindingFile> b = read_binding_file(file);
  ASSERT_TRUE(b);
  ASSERT_TRUE(write_binding_file(file, *b).ok());
  EXPECT_EQ(read_file(file).value().find("legacyNote"), std::string::npos);
  EXPECT_EQ(read_binding_file(dir.path() / "missing"), std::nullopt);
}

TEST(SidecarFile, ReadOnlyUpToItsBound) {
  TempDir dir;
  const std::string binding = "{\"domain\":\"d\",\"modId\":5}";
  // 1 << 20 is 1048576 bytes. A file of exactly that size is accepted; one byte more is refused.
  const size_t bound = size_t{1} << 20;
  put(dir.path() / "at", binding + std::string(bound - binding.size(), ' '));
  put(dir.path() / "past", binding + std::string(bound + 1 - binding.size(), ' '));
  put(dir.path() / "sparse", binding);
  // Extending the file to 64 GiB leaves a hole after the valid JSON. It is refused on size like
  // any oversized file.
  ASSERT_EQ(::truncate((dir.path() / "sparse").c_str(), off_t{64} << 30), 0);
  EXPECT_TRUE(read_binding_file(dir.path() / "at"));
  EXPECT_FALSE(read_binding_file(dir.path() / "past"));
  EXPECT_FALSE(read_binding_file(dir.path() / "sparse"));
}

TEST(SidecarFile, TheWriterRefusesWhatItsReaderWouldRefuse) {
  TempDir dir;
  fs::path file = dir.path() / ".asltmm.nexus";
  NexusBindingFile b = full_binding();
  ASSERT_TRUE(write_binding_file(file, b).ok());
  const std::string before = read_file(file).value();
  // This one field of kSidecarSizeLimit bytes alone pushes the serialized text over the limit. The
  // write must fail with the fixed size message and leave the earlier file byte-identical and
  // readable.
  b.installed_file_name = std::string(kSidecarSizeLimit, 'x');
  Status refused = write_binding_file(file, b);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "sidecar 内容超过 1 MiB 上限");
  EXPECT_EQ(read_file(file).value(), before);
  EXPECT_TRUE(read_binding_file(file));
}

// A missing file counts as success. A non-empty directory at the path fails with a non-empty error
// text, which is read only when the status is not ok.
TEST(SidecarFile, RemoveFileIfExists) {
  TempDir dir;
  EXPECT_TRUE(remove_file_if_exists(dir.path() / "missing").ok());
  put(dir.path() / "f", "x");
  EXPECT_TRUE(remove_file_if_exists(dir.path() / "f").ok());
  EXPECT_FALSE(fs::exists(dir.path() / "f"));
  put(dir.path() / "d" / "inner", "x");
  Status busy = remove_file_if_exists(dir.path() / "d");
  EXPECT_FALSE(busy.ok());
  EXPECT_FALSE(busy.ok() ? false : busy.error().empty());
}

// The cases trace the rule. With both an installed file id and a latest file id, only the ids are
// compared: 5 against 7 gives an update, 7 against 7 does not, and a latest id of 0 gives none
// without falling back to versions. Otherwise the trimmed versions are compared case-sensitively,
// and any difference counts, even an older remote. latest_version falls back to the cache's
// version, and U+3000 counts as a blank. No local version, no remote version or no cache means no
// update.
TEST(UpdateTest, FileIdsThenVersions) {
  auto binding = [](std::optional<uint64_t> file_id, std::optional<uint64_t> latest_file_id,
                    std::optional<std::string> latest_version, std::optional<std::string> version = std::nullopt) {
    NexusBindingFile b;
    b.domain = "d";
    b.mod_id = 1;
    b.file_id = file_id;
    NexusCacheFile c;
    c.latest_file_id = latest_file_id;
    c.latest_version = latest_version;
    c.version = version;
    b.cache = c;
    return b;
  };
  struct Case {
    std::optional<std::string> local;
    NexusBindingFile binding;
    bool update;
    const char* why;
  };
  NexusBindingFile no_cache;
  no_cache.domain = "d";
  const Case cases[] = {
      {"1.0", binding(5, 7, "1.0"), true, "newer file id"},
      {"1.0", binding(7, 7, "2.0"), false, "same file id, versions ignored"},
      {"1.0", binding(5, 0, "2.0"), false, "latest file id 0"},
      {" 1.2 ", binding(std::nullopt, 7, "1.2"), false, "same version with blanks"},
      {"1.2", binding(std::nullopt, 7, "1.3"), true, "other version"},
      {"1.3", binding(std::nullopt, 7, "1.2"), true, "older remote version"},
      {"1.2a", binding(std::nullopt, 7, "1.2A"), true, "letter case"},
      {"1.2", binding(7, std::nullopt, "1.3"), true, "file id without latest: versions"},
      {"1.2", binding(std::nullopt, std::nullopt, std::nullopt, "1.2\u3000"), false, "version fallback"},
      {"1.2", binding(std::nullopt, std::nullopt, std::nullopt, "1.4"), true, "version fallback differs"},
      {std::nullopt, binding(std::nullopt, 7, "1.3"), false, "no local version"},
      {"1.2", binding(std::nullopt, 7, std::nullopt), false, "no remote version"},
      {"1.0", no_cache, false, "no cache"},
  };
  // The local version is passed separately from the binding, as the installed mod reports it.
  for (const Case& c : cases) EXPECT_EQ(is_update_available(c.local, c.binding), c.update) << c.why;
}

// author falls back to uploaded_by, and latest_version falls back to the mod's own version when
// there is no file or the file has none. fetched_at is the current Unix seconds as a string,
// checked to within 5 seconds of unix_secs_string().
TEST(Cache, BuiltFromModInfoAndLatestFile) {
  NexusModInfo info;
  info.name = "N";
  info.version = "1.0";
  info.uploaded_by = "Uploader";
  info.endorsement_count = 3;
  NexusCacheFile without = build_nexus_cache(info, std::nullopt);
  EXPECT_EQ(without.author, "Uploader");
  EXPECT_EQ(without.latest_version, "1.0");
  EXPECT_EQ(without.latest_file_id, std::nullopt);
  EXPECT_EQ(without.endorsement_count, 3);
  int64_t now = std::stoll(unix_secs_string());
  EXPECT_NEAR(static_cast<double>(std::stoll(without.fetched_at)), static_cast<double>(now), 5.0);
  EXPECT_GT(now, 1700000000);

  info.author = "Author";
  NexusFileInfo latest;
  latest.file_id = 120;
  latest.file_name = "f.zip";
  latest.uploaded_timestamp = 1700000000;
  NexusCacheFile with = build_nexus_cache(info, latest);
  EXPECT_EQ(with.author, "Author");
  EXPECT_EQ(with.latest_file_id, 120u);
  EXPECT_EQ(with.latest_file_name, "f.zip");
  EXPECT_EQ(with.latest_version, "1.0");  // the file has no version
  latest.version = "1.1";
  EXPECT_EQ(build_nexus_cache(info, latest).latest_version, "1.1");
}

TEST(Cache, OutsizedTextsAreCutAndAnOutsizedAddressDropped) {
  // Two-byte characters, so that a cut counts characters and keeps them whole.
  const std::string long_text = [] {
    std::string t;
    // 300000 two-byte characters make 600000 bytes, well past every limit.
    for (int i = 0; i < 300000; ++i) t += "\xC3\xA9";
    return t;
  }();
  NexusModInfo info;
  info.name = info.version = info.author = info.summary = long_text;
  info.picture_url = "https://example.invalid/" + std::string(kPictureUrlBytes, 'p');
  NexusFileInfo latest;
  latest.file_id = 1;
  latest.file_name = long_text;
  NexusCacheFile c = build_nexus_cache(info, latest);
  // Each cut keeps whole characters: kPageTextChars characters are 2 * kPageTextChars bytes here.
  // latest_version is cut too, since it comes from the mod version.
  const std::string short_cut = long_text.substr(0, 2 * kPageTextChars);
  for (const std::optional<std::string>* text : {&c.name, &c.version, &c.author, &c.latest_file_name, &c.latest_version})
    EXPECT_EQ(*text, short_cut);
  EXPECT_EQ(c.summary, long_text.substr(0, 2 * kSummaryChars));
  // An address longer than kPictureUrlBytes is dropped rather than cut, as a cut address would
  // point elsewhere. A short one passes through unchanged.
  EXPECT_EQ(c.picture_url, std::nullopt);
  info.picture_url = "https://example.invalid/p.png";
  EXPECT_EQ(build_nexus_cache(info, latest).picture_url, info.picture_url);
}

TEST(ModBinding, RecordValueHasUpdateFlagAndPageUrl) {
  NexusBindingFile b = full_binding();
  // The record value is the binding's keys followed by updateAvailable and pageUrl. With local
  // "1.0" and file ids 110 against 120, the update flag is true.
  ojson v = nexus_binding_json(b, std::string("1.0"));
  EXPECT_EQ(v["updateAvailable"], true);
  EXPECT_EQ(v["pageUrl"], "https://www.nexusmods.com/ashenlattice/mods/47");
  std::vector<std::string> keys;
  for (auto it = v.begin(); it != v.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"domain", "modId", "boundAt", "cache", "fileId", "installedFileName",
                                            "updateAvailable", "pageUrl"}));
  // The environment variable replaces the site base in page addresses. It is unset again so later
  // tests see the default.
  setenv("ASLTMM_NEXUS_SITE_BASE", "http://127.0.0.1:8123", 1);
  EXPECT_EQ(nexus_page_url("ashenlattice", 5), "http://127.0.0.1:8123/ashenlattice/mods/5");
  unsetenv("ASLTMM_NEXUS_SITE_BASE");
}

TEST(ModBinding, LegacySidecarIsMigratedQuietly) {
  TempDir dir;
  const std::string legacy_text = "{\"domain\":\"d\",\"modId\":9,\"boundAt\":\"1\"}";

  // A folder mod whose current sidecar is damaged: the legacy binding replaces it.
  fs::path mod = dir.path() / "A";
  // A damaged current sidecar does not block the legacy file. The legacy binding is written under
  // the current name and the legacy file is removed.
  put(mod / ".asltmm.nexus", "{broken");
  put(mod / "nexus.json", legacy_text);
  std::optional<NexusBindingFile> b = read_mod_binding(mod, "A", true);
  ASSERT_TRUE(b);
  EXPECT_EQ(b->mod_id, 9u);
  EXPECT_EQ(read_binding_file(mod / ".asltmm.nexus"), b);
  EXPECT_FALSE(fs::exists(mod / "nexus.json"));

  // A valid current sidecar wins; the legacy file is left alone.
  put(mod / "nexus.json", "{\"domain\":\"d\",\"modId\":10}");
  // Mod id 9 comes from the current sidecar, not the 10 in the legacy file, which stays.
  EXPECT_EQ(read_mod_binding(mod, "A", true)->mod_id, 9u);
  EXPECT_TRUE(fs::exists(mod / "nexus.json"));

  // A single-file mod.
  put(dir.path() / "Foo.nexus.json", legacy_text);
  EXPECT_EQ(read_mod_binding(dir.path(), "Foo", false)->mod_id, 9u);
  EXPECT_TRUE(fs::exists(dir.path() / "Foo.nexus.meta"));
  EXPECT_FALSE(fs::exists(dir.path() / "Foo.nexus.json"));

  // The current name cannot be written (a folder stands there): the binding is still used, the legacy file stays.
  put(dir.path() / "Bar.nexus.meta" / "inner", "x");
  put(dir.path() / "Bar.nexus.json", legacy_text);
  EXPECT_EQ(read_mod_binding(dir.path(), "Bar", false)->mod_id, 9u);
  EXPECT_TRUE(fs::exists(dir.path() / "Bar.nexus.json"));

  // Neither file is a binding.
  put(dir.path() / "Baz.nexus.json", "[]");
  EXPECT_EQ(read_mod_binding(dir.path(), "Baz", false), std::nullopt);
  EXPECT_EQ(read_mod_binding(dir.path(), "None", false), std::nullopt);
  EXPECT_FALSE(fs::exists(dir.path() / "Baz.nexus.meta"));
}

}  // namespace
}  // namespace aslt
