// Bounded whole-file reads.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "fakes/temp_tree.h"
#include "util/files.h"
#include "util/json_file.h"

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

}  // namespace
}  // namespace aslt
