// The profiles and translations files: what loads, the exact written form, and saves that cannot be written.
#include "pagedata/page_data.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "config/paths.h"
#include "fakes/call_command.h"
#include "fakes/temp_home.h"
#include "util/files.h"

namespace aslt {
namespace {

using fakes::call_command;

// A temporary home holds app_data_dir and the files in it; the commands are called with an empty
// context.
class PageData : public ::testing::Test {
 protected:
  fakes::TempHome home;
  CommandContext ctx{nullptr, nullptr, nullptr, nullptr};

  Reply call(const std::string& name, const json& args = json::object()) { return call_command(name, args, ctx); }
  fs::path dir() { return app_data_dir(); }
};

// Pairs each file with its load and save command and the argument key its save expects; each test
// runs once per pair.
struct Kind {
  const char* load;
  const char* save;
  const char* key;
  const char* file;
};
const Kind kKinds[] = {
    {"profiles_load", "profiles_save", "profiles", "profiles.json"},
    {"translations_load", "translations_save", "data", "translations.json"},
};

TEST_F(PageData, LoadCases) {
  struct Case {
    const char* name;
    std::optional<std::string> content;  // nothing: no file
    std::string reply;
  };
  // A missing, empty, malformed or non-UTF-8 file loads as {}; valid JSON loads as it is, even
  // when it is no object; a leading byte-order mark is dropped before parsing.
  const Case cases[] = {
      {"no file", std::nullopt, "{}"},
      {"empty file", "", "{}"},
      {"not JSON", "{\"a\":", "{}"},
      {"not UTF-8", "{\"a\":\"\xff\"}", "{}"},
      {"an array stays an array", "[1,\"x\"]", "[1,\"x\"]"},
      {"a number", "42", "42"},
      {"byte-order mark dropped", "\xEF\xBB\xBF{\"a\":{\"name\":\"N\"}}", "{\"a\":{\"name\":\"N\"}}"},
  };
  for (const Kind& k : kKinds) {
    for (const Case& c : cases) {
      fs::path file = dir() / k.file;
      std::error_code ec;
      // The previous case's file is removed first, so "no file" really has none; a removal of a
      // missing file is not an error.
      fs::remove(file, ec);
      if (c.content) fakes::write_text(file, *c.content);
      Reply r = call(k.load);
      EXPECT_TRUE(r.resolved) << k.load << ": " << c.name;
      EXPECT_EQ(dump_compact(r.value), c.reply) << k.load << ": " << c.name;
    }
  }
}

TEST_F(PageData, SavedFormIsSortedTwoSpaceWithoutFinalNewline) {
  // Keys arrive in the page's order (b before a, snapshot before savedAt) and leave in byte order.
  const char* page_json =
      R"({"b":{"snapshot":{"z":true,"é":false,"A":true},"savedAt":"2026-01-02T03:04:05.678Z"},"a":{"snapshot":{},"savedAt":"x"}})";
  // Byte order puts "A" (0x41) before "z" (0x7A) before "é", whose UTF-8 form starts with 0xC3;
  // the text ends at the closing brace.
  const std::string expected =
      "{\n"
      "  \"a\": {\n"
      "    \"savedAt\": \"x\",\n"
      "    \"snapshot\": {}\n"
      "  },\n"
      "  \"b\": {\n"
      "    \"savedAt\": \"2026-01-02T03:04:05.678Z\",\n"
      "    \"snapshot\": {\n"
      "      \"A\": true,\n"
      "      \"z\": true,\n"
      "      \"é\": false\n"
      "    }\n"
      "  }\n"
      "}";
  for (const Kind& k : kKinds) {
    Reply r = call(k.save, {{k.key, json::parse(page_json)}});
    ASSERT_TRUE(r.resolved) << k.save;
    // A save that succeeds answers {"success": true}.
    EXPECT_EQ(dump_compact(r.value), R"({"success":true})") << k.save;
    EXPECT_EQ(read_file(dir() / k.file).value_or("<missing>"), expected) << k.save;
    // Loading the file back gives the same data as was sent.
    EXPECT_EQ(dump_compact(call(k.load).value), dump_compact(json::parse(page_json))) << k.load;
    // No temporary file is left beside it.
    for (const DirEntry& e : list_dir_sorted(dir())) EXPECT_NE(e.name[0], '.') << e.name;
  }
}

TEST_F(PageData, MissingArgumentIsRejectedAndNothingWritten) {
  for (const Kind& k : kKinds) {
    // Without the key the call is rejected outright, not answered with success false, and no file
    // is created.
    Reply r = call(k.save, json::object());
    EXPECT_FALSE(r.resolved) << k.save;
    EXPECT_FALSE(path_exists(dir() / k.file)) << k.save;
  }
}

TEST_F(PageData, DataFolderIsCreated) {
  // The data folder does not exist yet; the save creates it.
  ASSERT_FALSE(path_exists(dir()));
  EXPECT_EQ(dump_compact(call("profiles_save", {{"profiles", {{"p", 1}}}}).value), R"({"success":true})");
  // {"p": 1} is written as three lines, with no final newline.
  EXPECT_EQ(read_file(dir() / "profiles.json").value_or(""), "{\n  \"p\": 1\n}");
}

TEST_F(PageData, SaveOverAFolderIsReported) {
  // Holds for every user, root included: a folder in the file's place cannot be replaced.
  fs::create_directories(dir() / "translations.json" / "inside");
  // The save is answered rather than rejected; the failure is in its success flag and error text.
  Reply r = call("translations_save", {{"data", json::object()}});
  ASSERT_TRUE(r.resolved);
  EXPECT_EQ(r.value.value("success", true), false) << dump_compact(r.value);
  EXPECT_FALSE(r.value.value("error", std::string()).empty());
  // The folder stays in place, and loading treats the path as an empty object.
  EXPECT_TRUE(fs::is_directory(dir() / "translations.json" / "inside"));
  EXPECT_EQ(dump_compact(call("translations_load").value), "{}");
  for (const DirEntry& e : list_dir_sorted(dir())) EXPECT_NE(e.name[0], '.') << e.name;
}

TEST_F(PageData, UnwritableSaveIsReportedAndFileUnchanged) {
  // Root can write to a 0444 file, so the check would not hold for it.
  if (::geteuid() == 0) GTEST_SKIP() << "root may write anything";
  // A read-only file in a writable folder: the file keeps its content.
  fs::path file = dir() / "profiles.json";
  fakes::write_text(file, "{\"old\": 1}");
  ::chmod(file.c_str(), 0444);
  // The save fails, and the read-only file keeps its old text, which still loads.
  Reply r = call("profiles_save", {{"profiles", {{"new", 2}}}});
  ASSERT_TRUE(r.resolved);
  EXPECT_EQ(r.value.value("success", true), false);
  EXPECT_FALSE(r.value.value("error", std::string()).empty()) << dump_compact(r.value);
  EXPECT_EQ(read_file(file).value_or(""), "{\"old\": 1}");
  EXPECT_EQ(dump_compact(call("profiles_load").value), R"({"old":1})");

  // A folder that may not be written: the new file cannot be created.
  ::chmod(dir().c_str(), 0555);
  // With the folder at 0555 the new file cannot be created; the mode is restored before any
  // assertion can stop the test, so the temp home can still be removed.
  Reply t = call("translations_save", {{"data", {{"m", {{"name", "N"}, {"desc", nullptr}}}}}});
  ::chmod(dir().c_str(), 0755);
  EXPECT_EQ(t.value.value("success", true), false) << dump_compact(t.value);
  EXPECT_TRUE(t.value.contains("error"));
  EXPECT_FALSE(path_exists(dir() / "translations.json"));
}

TEST_F(PageData, OversizedFileLoadsAsEmptyWithoutBeingRead) {
  for (const Kind& k : kKinds) {
    fakes::write_text(dir() / k.file, "{\"a\":1}");
    // truncate makes the file 64 GiB long without writing its bytes, far over what the reader
    // takes, so it loads as {}.
    ASSERT_EQ(::truncate((dir() / k.file).c_str(), off_t{64} << 30), 0);  // 64 GiB that are not there
    EXPECT_EQ(dump_compact(call(k.load).value), "{}") << k.load;
  }
}

TEST_F(PageData, SaveThatCouldNotBeLoadedBackIsRefused) {
  // The reader takes 128 levels of nesting; a save of more would load as {} next time.
  auto nested = [](size_t depth) {
    json v = 1;
    // nested(n) wraps 1 in n arrays: nested(2) is [[1]].
    for (size_t i = 0; i < depth; ++i) v = json::array({std::move(v)});
    return v;
  };
  for (const Kind& k : kKinds) {
    fakes::write_text(dir() / k.file, "{\"old\": 1}");
    // 129 levels is one more than the reader takes, so the save is refused and the old file stays.
    Reply deep = call(k.save, {{k.key, nested(129)}});
    ASSERT_TRUE(deep.resolved) << k.save;
    EXPECT_EQ(deep.value.value("success", true), false) << k.save;
    EXPECT_FALSE(deep.value.value("error", std::string()).empty()) << dump_compact(deep.value);
    EXPECT_EQ(read_file(dir() / k.file).value_or(""), "{\"old\": 1}") << k.save;

    // 128 levels is within the bound, is saved, and loads back equal.
    EXPECT_EQ(dump_compact(call(k.save, {{k.key, nested(128)}}).value), R"({"success":true})") << k.save;
    EXPECT_EQ(call(k.load).value, ojson(nested(128))) << k.load;
  }
  // Nor is a file larger than the reader takes written: a text of the bound's length is two quotes too long.
  fakes::write_text(dir() / "profiles.json", "{}");
  // A string of kPageDataSizeLimit characters serializes to that length plus its two quotes, two
  // bytes over the bound, so the save is refused and the file keeps "{}".
  Reply big = call("profiles_save", {{"profiles", std::string(kPageDataSizeLimit, 'x')}});
  EXPECT_EQ(big.value.value("success", true), false);
  EXPECT_EQ(read_file(dir() / "profiles.json").value_or(""), "{}");
}

TEST_F(PageData, SaveThroughALinkKeepsTheLink) {
  fs::path real = home.home() / "synced" / "profiles.json";
  fakes::write_text(real, "{}");
  fs::create_directories(dir());
  // profiles.json in the data folder is a symbolic link to a file elsewhere.
  fs::create_symlink(real, dir() / "profiles.json");
  EXPECT_EQ(dump_compact(call("profiles_save", {{"profiles", {{"p", 1}}}}).value), R"({"success":true})");
  // The save writes through the link into its target and leaves the link itself in place.
  EXPECT_TRUE(fs::is_symlink(dir() / "profiles.json"));
  EXPECT_EQ(read_file(real).value_or(""), "{\n  \"p\": 1\n}");
}

}  // namespace
}  // namespace aslt
