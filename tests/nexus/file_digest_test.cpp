// The file that identifies a mod on Nexus Mods and its MD5 digest.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "fakes/temp_tree.h"
#include "nexus/file_digest.h"
#include "platform/process.h"

namespace aslt {
namespace {

using testing::TempRoot;
using testing::write_text;

// md5_hex on in-memory strings against fixed known digests. They run from the empty string up to
// an 80-byte input that spans more than one 64-byte block.
TEST(Md5, TheVectorsOfRfc1321) {
  const std::pair<std::string, const char*> cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& [text, digest] : cases) EXPECT_EQ(md5_hex(text), digest) << text;
}

// file_md5_hex is checked against the md5sum tool, so the test needs md5sum on the path.
TEST(Md5, AFileAsMd5sumSeesIt) {
  TempRoot root;
  // Several blocks and a partial one.
  std::string bytes;
  uint32_t x = 12345;
  // 3 * 65536 + 1234 gives 197842 bytes.
  for (size_t i = 0; i < 3 * 65536 + 1234; ++i) {
    // Each step multiplies and adds on a 32-bit state and keeps its top byte, so the data is
    // varied yet the same on every run.
    x = x * 1103515245u + 12345u;
    bytes.push_back(static_cast<char>(x >> 24));
  }
  write_text(root / "data.pck", bytes);
  ProcessResult ref = run_process(ProcessSpec{{"md5sum", (root / "data.pck").string()}});
  ASSERT_EQ(ref.exit_code, 0) << ref.err;
  // md5sum prints the 32 hex digits and then the file name, so only the first 32 characters are
  // compared.
  EXPECT_EQ(file_md5_hex(root / "data.pck"), ref.out.substr(0, 32));

  write_text(root / "empty", "");
  // An empty file gives the same digest as the empty string among the string cases.
  EXPECT_EQ(file_md5_hex(root / "empty"), "d41d8cd98f00b204e9800998ecf8427e");
  // A path that cannot be hashed gives nullopt rather than an error or a digest.
  EXPECT_EQ(file_md5_hex(root / "missing"), std::nullopt);
  EXPECT_EQ(file_md5_hex(root.path()), std::nullopt);  // a folder
  // Opening a named pipe for reading would wait for a writer, so this checks that a non-regular
  // file is refused before any read.
  ASSERT_EQ(::mkfifo((root / "pipe").c_str(), 0600), 0);
  EXPECT_EQ(file_md5_hex(root / "pipe"), std::nullopt);  // returns at once, nobody writes to it
}

// choose_file_to_hash takes names relative to root. It picks the first regular file ending in
// lower-case ".dll"; otherwise it picks the largest regular file, the first listed winning a tie.
// Folders, pipes, dangling links and missing names are skipped.
TEST(FileToHash, DllFirstElseTheLargestRegularFile) {
  TempRoot root;
  auto file = [&](const std::string& name, size_t size) { write_text(root / name, std::string(size, 'x')); };
  file("manifest.json", 40);
  file("Mod.DLL", 30);
  file("data.pck", 100);
  file("same1.bin", 100);
  file("small.dll", 5);
  write_text(root / "sub" / "inner.txt", "1");  // the folder's own size (4096 on ext4) beats every file here
  // folder.dll, dangling.dll and pipe.dll carry the .dll ending but are not regular files.
  // small.dll is the only one that can be chosen.
  std::filesystem::create_directory(root / "folder.dll");
  std::filesystem::create_symlink(root / "data.pck", root / "link.pck");
  std::filesystem::create_symlink(root / "nowhere", root / "dangling.dll");
  ASSERT_EQ(::mkfifo((root / "pipe.dll").c_str(), 0600), 0);

  const struct {
    std::vector<std::string> files;
    std::optional<std::string> chosen;
  } cases[] = {
      {{"manifest.json", "Mod.DLL", "data.pck"}, "data.pck"},  // ".dll" is matched in lower case only
      {{"manifest.json", "data.pck", "same1.bin"}, "data.pck"},  // the first of equal sizes
      {{"manifest.json", "sub", "Mod.DLL"}, "manifest.json"},  // a folder is no file
      {{"data.pck", "folder.dll", "dangling.dll", "pipe.dll", "small.dll"}, "small.dll"},
      {{"folder.dll", "pipe.dll", "sub"}, std::nullopt},
      {{"manifest.json", "link.pck"}, "link.pck"},  // links are followed
      {{"missing.dll", "gone.bin"}, std::nullopt},
      {{}, std::nullopt},
  };
  for (const auto& c : cases) {
    // Only the chosen path's file name is compared, so the expected values stay independent of the
    // temporary root.
    std::optional<std::filesystem::path> chosen = choose_file_to_hash(root.path(), c.files);
    std::optional<std::string> name = chosen ? std::optional(chosen->filename().string()) : std::nullopt;
    EXPECT_EQ(name, c.chosen) << ::testing::PrintToString(c.files);
  }
}

}  // namespace
}  // namespace aslt
