// The ZIP writer: what lands in the headers, the tree walk, and that a failed archive never harms the target.
#include "util/zip_writer.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "fakes/temp_home.h"
#include "fakes/temp_tree.h"
#include "fakes/zip_headers.h"

namespace aslt {
namespace {

using testing::read_text;
using testing::read_zip_entries;
using testing::read_zip_headers;
using testing::TempRoot;
using testing::write_text;

constexpr uint16_t kDosDate1980 = 0x21;  // 1980-01-01; the time field 0 is 00:00:00
// General purpose flag bit 11, which marks an entry name as UTF-8.
constexpr uint16_t kUtf8Flag = 0x800;

// A tree with a folder, an executable, non-ASCII names, and what the walk must leave out: a link, a FIFO.
void make_tree(const fs::path& root) {
  write_text(root / "Pack" / "notes.txt", "some notes, some notes, some notes");
  write_text(root / "Pack" / "run.sh", "#!/bin/sh\n");
  // Execute bits, so the entry for run.sh is expected to carry 0100755 instead of 0100644.
  fs::permissions(root / "Pack" / "run.sh", fs::perms(0755));
  write_text(root / "Pack" / "Ärger" / "中文.txt", "unicode");
  fs::create_directories(root / "Empty");
  // The link and the FIFO sit at the top of src; neither appears in the expected names, so the
  // walk leaves both out.
  fs::create_symlink(root / "Pack", root / "Link");
  ::mkfifo((root / "pipe").c_str(), 0644);
}

// Keeps the headers in order, so comparisons check the order of the entries as well as the names.
std::vector<std::string> names_of(const std::vector<testing::ZipHeader>& headers) {
  std::vector<std::string> names;
  for (const auto& h : headers) names.push_back(h.name);
  return names;
}

// The TZ values are far from UTC in both directions (POSIX signs are inverted, so XYZ-14 is
// UTC+14), so any timestamp passed through the local zone would leave the fixed 1980-01-01 00:00
// date and time.
TEST(ZipWriter, TreeEntriesCarryFixedDatesModesUtf8NamesAndNoZip64InEveryTimeZone) {
  TempRoot root;
  make_tree(root / "src");
  for (const char* zone : {"UTC", "XYZ-14", "XYZ+12"}) {
    SCOPED_TRACE(zone);
    // ScopedEnv sets TZ for this pass only, and tzset makes libc read it again; the tzset after
    // the loop reads back the restored value.
    fakes::ScopedEnv tz("TZ", std::string(zone));
    ::tzset();
    fs::path target = root / (std::string("out-") + zone + ".zip");
    auto zip = ZipFileWriter::create(target);
    ASSERT_TRUE(zip) << zip.error();
    // The base equals the walked folder, so names are relative to src and src itself gets no
    // entry.
    Status added = zip_add_tree(**zip, root / "src", root / "src", {});
    ASSERT_TRUE(added) << added.error();
    ASSERT_TRUE((*zip)->commit());

    std::vector<testing::ZipHeader> headers = read_zip_headers(read_text(target));
    // Folders come before their contents, and Pack/Ärger/ follows Pack/run.sh because its first
    // UTF-8 byte is above every ASCII byte.
    EXPECT_EQ(names_of(headers), (std::vector<std::string>{"Empty/", "Pack/", "Pack/notes.txt", "Pack/run.sh",
                                                            "Pack/Ärger/", "Pack/Ärger/中文.txt"}));
    for (const auto& h : headers) {
      SCOPED_TRACE(h.name);
      bool folder = h.name.ends_with("/");
      // Full st_mode values: 040755 is a directory with mode 755, and 0100755 and 0100644 are
      // regular files.
      EXPECT_EQ(h.unix_mode, folder ? 040755u : h.name == "Pack/run.sh" ? 0100755u : 0100644u);
      EXPECT_EQ(h.time, 0u);
      EXPECT_EQ(h.date, kDosDate1980);
      EXPECT_EQ(h.local_time, 0u);
      EXPECT_EQ(h.local_date, kDosDate1980);
      bool ascii = std::all_of(h.name.begin(), h.name.end(), [](char c) { return (c & 0x80) == 0; });
      if (!ascii) EXPECT_TRUE(h.flags & kUtf8Flag);
      // Method 0 stores folder entries as they are and method 8 deflates file contents.
      EXPECT_EQ(h.method, folder ? 0u : 8u);
      // Version 20 (2.0) is expected in both headers; ZIP64 entries need a higher version and
      // carry the 0x0001 extra field checked below.
      EXPECT_EQ(h.version_needed, 20u) << "no ZIP64";
      EXPECT_EQ(h.local_version_needed, 20u);
      for (uint16_t id : h.extra_ids) EXPECT_NE(id, 0x0001) << "ZIP64 extra field";
      for (uint16_t id : h.local_extra_ids) EXPECT_NE(id, 0x0001) << "ZIP64 extra field";
    }
  }
  ::tzset();
  // The content reads back as written.
  auto entries = read_zip_entries((root / "out-UTC.zip").string());
  // Same order as the headers: index 2 is Pack/notes.txt and index 5 is Pack/Ärger/中文.txt.
  ASSERT_EQ(entries.size(), 6u);
  EXPECT_EQ(entries[2].second, "some notes, some notes, some notes");
  EXPECT_EQ(entries[5].second, "unicode");
}

// The base is saves and the walk starts at saves/profile2, so names begin with profile2, and the
// separator option joins path parts while folder names still end in '/'.
TEST(ZipWriter, NamesAreRelativeToTheBaseWithTheSeparatorAndTheFolderItselfHasNoEntry) {
  TempRoot root;
  write_text(root / "saves" / "profile2" / "saves" / "slot.save", "slot");
  write_text(root / "saves" / "profile2" / "progress.save", "progress");
  auto zip = ZipFileWriter::create(root / "out.zip");
  ASSERT_TRUE(zip);
  ASSERT_TRUE((*zip)->add_bytes("_meta.json", R"({"slot":"profile2"})"));
  ZipTreeOptions backslash;
  backslash.separator = '\\';
  ASSERT_TRUE(zip_add_tree(**zip, root / "saves", root / "saves" / "profile2", backslash));
  ASSERT_TRUE((*zip)->commit());
  auto headers = read_zip_headers(read_text(root / "out.zip"));
  EXPECT_EQ(names_of(headers), (std::vector<std::string>{"_meta.json", "profile2\\progress.save", "profile2\\saves/",
                                                          "profile2\\saves\\slot.save"}));
  // An entry from add_bytes gets 0100644, and since it was added first it precedes the walked
  // entries.
  EXPECT_EQ(headers[0].unix_mode, 0100644u);
}

// A missing tree adds nothing and still succeeds, so the archive is only the 22-byte end of
// central directory record with no comment.
TEST(ZipWriter, AnEmptyArchiveIsTheEndRecordAlone) {
  TempRoot root;
  auto zip = ZipFileWriter::create(root / "empty.zip");
  ASSERT_TRUE(zip);
  ASSERT_TRUE(zip_add_tree(**zip, root / "missing", root / "missing", {}));
  ASSERT_TRUE((*zip)->commit());
  EXPECT_EQ(fs::file_size(root / "empty.zip"), 22u);
}

TEST(ZipWriter, TheArchiveInsideTheWalkedTreeIsLeftOut) {
  TempRoot root;
  write_text(root / "tree" / "a.txt", "a");
  write_text(root / "tree" / "backup.zip", "the archive this write replaces");
  auto zip = ZipFileWriter::create(root / "tree" / "backup.zip");
  ASSERT_TRUE(zip);
  ASSERT_TRUE(zip_add_tree(**zip, root / "tree", root / "tree", {}));
  ASSERT_TRUE((*zip)->commit());
  EXPECT_EQ(names_of(read_zip_headers(read_text(root / "tree" / "backup.zip"))), std::vector<std::string>{"a.txt"});
  // The listing holds only a.txt and backup.zip.
  EXPECT_EQ(testing::tree_listing(root / "tree").size(), 2u) << "no temporary file stays";
}

// add_stream on a folder descriptor fails with EISDIR, and the writer goes out of scope without a
// commit.
TEST(ZipWriter, AFailedArchiveLeavesTheTargetAsItWas) {
  TempRoot root;
  write_text(root / "old.zip", "old archive");
  fs::permissions(root / "old.zip", fs::perms(0600));
  {
    auto zip = ZipFileWriter::create(root / "old.zip");
    ASSERT_TRUE(zip);
    ASSERT_TRUE((*zip)->add_bytes("a.txt", "a"));
    int folder = ::open(root.path().c_str(), O_RDONLY | O_DIRECTORY);
    Status failed = (*zip)->add_stream("b.txt", folder, 10, 0644);  // reading a folder fails
    ::close(folder);
    EXPECT_FALSE(failed);
    EXPECT_EQ(failed.error(), std::strerror(EISDIR));
  }
  // The earlier add_bytes never reached the target, which still holds its old text.
  EXPECT_EQ(read_text(root / "old.zip"), "old archive");
  EXPECT_EQ(testing::tree_listing(root.path()).size(), 1u) << "the temporary file is removed";

  // Committed over it, the archive keeps the mode of the file it replaced.
  auto zip = ZipFileWriter::create(root / "old.zip");
  ASSERT_TRUE(zip);
  // An empty archive committed over old.zip takes its 0600 mode instead of a default one.
  ASSERT_TRUE((*zip)->commit());
  EXPECT_EQ(fs::status(root / "old.zip").permissions(), fs::perms(0600));
  EXPECT_EQ(fs::file_size(root / "old.zip"), 22u);
}

TEST(ZipWriter, ALinkAtTheTargetIsFollowedAndAFolderThereFailsTheCommit) {
  TempRoot root;
  write_text(root / "real.zip", "old");
  fs::create_symlink(root / "real.zip", root / "link.zip");
  auto zip = ZipFileWriter::create(root / "link.zip");
  ASSERT_TRUE(zip);
  // Committing through link.zip leaves the link in place and replaces real.zip, the file it points
  // to.
  ASSERT_TRUE((*zip)->commit());
  EXPECT_TRUE(fs::is_symlink(root / "link.zip"));
  EXPECT_EQ(fs::file_size(root / "real.zip"), 22u);

  write_text(root / "taken.zip" / "inside.txt", "kept");
  auto into_folder = ZipFileWriter::create(root / "taken.zip");
  ASSERT_TRUE(into_folder);
  // A folder at the target makes the commit fail.
  EXPECT_FALSE((*into_folder)->commit());
  // Assigning an Error releases the writer before the folder's contents are checked.
  into_folder = Error{"released"};
  EXPECT_EQ(read_text(root / "taken.zip" / "inside.txt"), "kept");

  // Without replacing, a target that is there stays.
  auto exclusive = ZipFileWriter::create(root / "real.zip");
  ASSERT_TRUE(exclusive);
  // Passing false refuses to replace an existing target, and the error is strerror(EEXIST).
  Status refused = (*exclusive)->commit(false);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), std::strerror(EEXIST));
}

}  // namespace
}  // namespace aslt
