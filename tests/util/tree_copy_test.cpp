// The link-safe tree copies and moves.
#include "util/tree_copy.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>

#include "fakes/temp_tree.h"

namespace aslt {
namespace {

using testing::read_text;
using testing::TempRoot;
using testing::tree_listing;
using testing::write_text;
using Listing = std::vector<std::string>;
// Shorthand for testing::listed_file, which builds the entries tree_listing reports for a file
// with its contents, so the expected listings below can be written inline.
constexpr auto file = testing::listed_file;

// Copies src over an existing dst: a.txt is replaced, keep.txt (only in dst) stays, and the two
// links in src are skipped rather than followed, since neither dirlink, filelink nor anything from
// outside appears in the result.
TEST(CopyDirRecursive, MergesReplacesAndSkipsLinks) {
  TempRoot root;
  write_text(root / "src/a.txt", "new");
  write_text(root / "src/sub/b.txt", "b");
  write_text(root / "outside/secret.txt", "s");
  fs::create_symlink(root / "outside", root / "src/dirlink");
  fs::create_symlink(root / "outside/secret.txt", root / "src/filelink");
  write_text(root / "dst/a.txt", "old");
  write_text(root / "dst/keep.txt", "k");
  ASSERT_TRUE(copy_dir_recursive(root / "src", root / "dst").ok());
  EXPECT_EQ(tree_listing(root / "dst"), (Listing{file("a.txt", "new"), file("keep.txt", "k"), "sub/", file("sub/b.txt", "b")}));
  EXPECT_EQ(read_text(root / "dst/a.txt"), "new");
}

// The destination already holds links named like source entries (sub, f.txt) that point into
// outside, so copying must fail rather than write through either of them.
TEST(CopyDirRecursive, NeverWritesThroughALinkInTheDestination) {
  TempRoot root;
  write_text(root / "src/sub/b.txt", "b");
  write_text(root / "src/f.txt", "f");
  write_text(root / "outside/f.txt", "untouched");
  fs::create_directories(root / "dst");
  fs::create_symlink(root / "outside", root / "dst/sub");
  fs::create_symlink(root / "outside/f.txt", root / "dst/f.txt");
  // A snapshot of outside, so a file created through the dst/sub link shows up as a changed
  // listing, while an overwrite through dst/f.txt is caught by reading its text.
  auto before = tree_listing(root / "outside");
  EXPECT_FALSE(copy_dir_recursive(root / "src", root / "dst").ok());
  EXPECT_EQ(tree_listing(root / "outside"), before);
  EXPECT_EQ(read_text(root / "outside/f.txt"), "untouched");
}

// Copying a folder onto itself succeeds and leaves its contents alone, while copying it into its
// own subfolder fails.
TEST(CopyDirRecursive, OntoItselfChangesNothingAndIntoItselfFails) {
  TempRoot root;
  write_text(root / "src/a.txt", "keep me");
  EXPECT_TRUE(copy_dir_recursive(root / "src", root / "src").ok());
  EXPECT_EQ(read_text(root / "src/a.txt"), "keep me");
  EXPECT_FALSE(copy_dir_recursive(root / "src", root / "src/inner").ok());
  // Only a.txt is listed, so the failed call did not leave src/inner behind.
  EXPECT_EQ(tree_listing(root / "src"), (Listing{file("a.txt", "keep me")}));
}

// Two failures: the destination's parent is a regular file, so the folder cannot be made, and the
// source does not exist.
TEST(CopyTree, FailsWhenTheDestinationCannotBeCreated) {
  TempRoot root;
  write_text(root / "src/a.txt", "a");
  write_text(root / "file", "not a folder");
  EXPECT_FALSE(copy_tree(root / "src", root / "file/dst").ok());
  EXPECT_FALSE(copy_tree(root / "missing", root / "dst").ok());
}

TEST(MovePathWithFallback, RenamesAndReportsOtherRenameErrorsAsTheyAre) {
  TempRoot root;
  write_text(root / "a/x.txt", "x");
  ASSERT_TRUE(move_path_with_fallback(root / "a", root / "b").ok());
  EXPECT_TRUE(fs::exists(root / "b/x.txt"));
  EXPECT_FALSE(fs::exists(root / "a"));

  // A non-empty folder in the way is not merged into.
  write_text(root / "c/y.txt", "y");
  // c already exists and is not empty, so the rename fails; the test checks that this error is
  // returned and that neither tree is changed.
  auto st = move_path_with_fallback(root / "b", root / "c");
  ASSERT_FALSE(st.ok());
  EXPECT_TRUE(fs::exists(root / "b/x.txt"));
  EXPECT_EQ(tree_listing(root / "c"), (Listing{file("y.txt", "y")}));
}

// A rename that refuses as one across file systems does.
int cross_device_rename(const char*, const char*) {
  // Sets errno to EXDEV and returns -1 in the way rename(2) fails across devices, which drives
  // move_path_with_fallback into its copy fallback without needing a second file system.
  errno = EXDEV;
  return -1;
}

// The three targets are a non-empty folder, an empty folder and a regular file; each must be
// refused without copying anything or removing the source.
TEST(MovePathWithFallback, AcrossFileSystemsAFolderIsNeverMergedIntoWhatIsThere) {
  TempRoot root;
  write_text(root / "new/mod.dll", "new");
  write_text(root / "new/extra.txt", "extra");
  write_text(root / "old/mod.dll", "old");
  write_text(root / "old/user.cfg", "mine");
  fs::create_directories(root / "empty");
  write_text(root / "file", "a file");
  for (const char* target : {"old", "empty", "file"}) {
    auto before = tree_listing(root.path());
    auto st = move_path_with_fallback(root / "new", root / target, cross_device_rename);
    ASSERT_FALSE(st.ok()) << target;
    // The message joins the strerror wording for EXDEV from the rename with the wording for EEXIST
    // from the copy.
    EXPECT_EQ(st.error(), "rename failed (Invalid cross-device link); fallback copy also failed: File exists");
    // The whole root is compared, so a partial copy or a deleted source would both show up here.
    EXPECT_EQ(tree_listing(root.path()), before) << target;
  }
  // A free destination gets the copy, and the source goes.
  ASSERT_TRUE(move_path_with_fallback(root / "new", root / "moved", cross_device_rename).ok());
  EXPECT_EQ(tree_listing(root / "moved"), (Listing{file("extra.txt", "extra"), file("mod.dll", "new")}));
  EXPECT_FALSE(fs::exists(root / "new"));
  // A file replaces a file, as a rename does.
  ASSERT_TRUE(move_path_with_fallback(root / "moved/mod.dll", root / "file", cross_device_rename).ok());
  // The fallback moved a single file over an existing file, so file now holds the moved contents.
  EXPECT_EQ(read_text(root / "file"), "new");
}

// A real move across file systems, using /dev/shm when it sits on a different device than the
// temporary root.
TEST(MovePathWithFallback, CopiesAcrossFileSystems) {
  TempRoot root;
  std::error_code ec;
  fs::path other = "/dev/shm";
  struct stat a {}, b {};
  // Equal st_dev values mean the same file system, where rename would succeed and the fallback
  // would not run, so the test is skipped.
  if (::stat(root.path().c_str(), &a) != 0 || ::stat(other.c_str(), &b) != 0 || a.st_dev == b.st_dev)
    GTEST_SKIP() << "no second file system to move across";
  // Named after the temporary root's own folder name, so that different runs do not share a
  // target.
  fs::path target_dir = other / root.path().filename();
  fs::create_directories(target_dir);
  write_text(root / "file.txt", "file");
  write_text(root / "dir/sub/f.txt", "f");
  EXPECT_TRUE(move_path_with_fallback(root / "file.txt", target_dir / "file.txt").ok());
  EXPECT_TRUE(move_path_with_fallback(root / "dir", target_dir / "dir").ok());
  EXPECT_EQ(read_text(target_dir / "file.txt"), "file");
  EXPECT_EQ(read_text(target_dir / "dir/sub/f.txt"), "f");
  EXPECT_FALSE(fs::exists(root / "file.txt"));
  EXPECT_FALSE(fs::exists(root / "dir"));
  // target_dir lies outside TempRoot, so it is removed here, using the error_code overload so that
  // a failed cleanup does not throw.
  fs::remove_all(target_dir, ec);
}

}  // namespace
}  // namespace aslt
