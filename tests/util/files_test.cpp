// Bounded whole-file reads, atomic rewrites that keep a link's target and the replaced file's mode, and entries
// found by the lossy text of their names.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "fakes/temp_tree.h"
#include "util/files.h"
#include "util/json_file.h"
#include "util/native_names.h"

namespace aslt {
namespace {

using testing::read_text;
using testing::TempRoot;
using testing::write_text;

// A file that claims a size without holding the bytes: reading it whole would need that much memory.
void make_sparse(const fs::path& path, uint64_t size, const std::string& head = "{}") {
  write_text(path, head);
  ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(size)), 0);
}

mode_t mode_of(const fs::path& path) {
  struct stat st;
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 0777;
}

// Names in a folder other than the given ones: a temporary file left behind shows here.
std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> out;
  for (const DirEntry& e : list_dir_sorted(dir)) out.push_back(e.name);
  return out;
}

TEST(ReadFile, NothingBeyondTheBound) {
  TempRoot dir;
  write_text(dir / "ten", "0123456789");
  EXPECT_EQ(read_file(dir / "ten", 10), "0123456789");
  EXPECT_EQ(read_file(dir / "ten", 9), std::nullopt);
  write_text(dir / "empty", "");
  EXPECT_EQ(read_file(dir / "empty", 0), "");

  // 64 GiB that are not there: refused at once, never allocated.
  make_sparse(dir / "huge.json", uint64_t{64} << 30);
  EXPECT_EQ(read_file(dir / "huge.json", uint64_t{64} << 20), std::nullopt);
  EXPECT_EQ(read_json_file(dir / "huge.json", uint64_t{16} << 20), std::nullopt);
  EXPECT_EQ(read_file(dir / "huge.json"), std::nullopt);  // the default bound holds too

  // A JSON file exactly at its bound parses; one byte more does not.
  write_text(dir / "at.json", "{\"a\":1}   ");
  EXPECT_TRUE(read_json_file(dir / "at.json", 10));
  EXPECT_FALSE(read_json_file(dir / "at.json", 9));
}

TEST(WriteFileAtomic, LinksKeepTheirTarget) {
  TempRoot dir;
  fs::create_directories(dir / "real");
  fs::create_directories(dir / "links");
  fs::create_symlink("../real/c.json", dir / "links/c-hop");
  struct Case {
    const char* what;
    const char* link;     // made in links/
    std::string points_to;
    const char* target;   // the file the write must reach, relative to the root
    bool target_exists;
  };
  const Case cases[] = {
      {"absolute link", "a", (dir / "real/a.json").string(), "real/a.json", true},
      {"relative link", "b", "../real/b.json", "real/b.json", true},
      {"link to a link", "c", "c-hop", "real/c.json", true},
      {"dangling link: its target is created", "d", "../real/d.json", "real/d.json", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::path link = dir / "links" / c.link;
    fs::create_symlink(c.points_to, link);
    if (c.target_exists) write_text(dir / c.target, "old");
    ASSERT_TRUE(write_file_atomic(link, "new").ok());
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(read_text(dir / c.target), "new");
  }
  // Every link is still a link, and no temporary file was left beside the links or the targets.
  EXPECT_EQ(names_in(dir / "real"), (std::vector<std::string>{"a.json", "b.json", "c.json", "d.json"}));
  for (const DirEntry& e : list_dir_sorted(dir / "links")) EXPECT_TRUE(e.is_symlink) << e.name;
  EXPECT_EQ(names_in(dir / "links"), (std::vector<std::string>{"a", "b", "c", "c-hop", "d"}));

  fs::create_symlink("loop2", dir / "links/loop1");
  fs::create_symlink("loop1", dir / "links/loop2");
  EXPECT_FALSE(write_file_atomic(dir / "links/loop1", "x").ok());
  EXPECT_TRUE(fs::is_symlink(dir / "links/loop1"));
}

TEST(WriteFileAtomic, ModeOfTheReplacedFileIsKept) {
  TempRoot dir;
  const mode_t old_umask = ::umask(022);
  struct Case {
    const char* what;
    std::optional<mode_t> before;  // nothing: no file yet
    Secrecy secrecy;
    mode_t after;
  };
  const Case cases[] = {
      {"a private file stays private", 0600, Secrecy::Plain, 0600},
      {"a group-readable file stays so", 0640, Secrecy::Plain, 0640},
      {"a new file", std::nullopt, Secrecy::Plain, 0644},
      {"a file holding a secret loses every right of group and others", 0664, Secrecy::Secret, 0600},
      {"a read-only file holding a secret", 0444, Secrecy::Secret, 0400},
      {"a new file holding a secret", std::nullopt, Secrecy::Secret, 0600},
  };
  int i = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::path file = dir / ("f" + std::to_string(i++));
    if (c.before) {
      write_text(file, "old");
      ASSERT_EQ(::chmod(file.c_str(), *c.before), 0);
    }
    ASSERT_TRUE(write_file_atomic(file, "new", c.secrecy).ok());
    EXPECT_EQ(read_text(file), "new");
    EXPECT_EQ(mode_of(file), c.after);
  }
  // Through a link: the target's mode counts and the link stays.
  write_text(dir / "target", "old");
  ::chmod((dir / "target").c_str(), 0600);
  fs::create_symlink("target", dir / "link");
  ASSERT_TRUE(write_file_atomic(dir / "link", "new").ok());
  EXPECT_EQ(mode_of(dir / "target"), 0600);
  EXPECT_TRUE(fs::is_symlink(dir / "link"));
  ::umask(old_umask);
}

TEST(NativeNames, EntriesFoundByTheTextOfTheirNames) {
  TempRoot root;
  // Latin-1 bytes, which are no UTF-8; "Real\uFFFD" is valid UTF-8 that reads like "Real\xE9".
  for (const char* name : {"Plain", "Caf\xE9", "Twin\xE9", "Twin\xE8", "Real\xEF\xBF\xBD", "Real\xE9"})
    write_text(root / name, name);
  struct Case {
    std::string text;
    std::optional<std::string> name;
  };
  const Case cases[] = {
      {"Plain", "Plain"},
      {"Missing", "Missing"},  // as it is: nothing else can read as it
      {lossy_utf8("Caf\xE9"), "Caf\xE9"},
      {lossy_utf8("Twin\xE9"), std::nullopt},  // two entries read as it
      {"Real\xEF\xBF\xBD", std::nullopt},     // so do the valid name and the Latin-1 one
      {lossy_utf8("Gone\xE9"), std::nullopt},
  };
  NativeNames names(root.path());
  for (const Case& c : cases) EXPECT_EQ(names.of(c.text), c.name) << c.text;
  EXPECT_EQ(NativeNames(root / "no such folder").of(lossy_utf8("Caf\xE9")), std::nullopt);
}

}  // namespace
}  // namespace aslt
