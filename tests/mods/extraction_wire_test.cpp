/*
 * Checks that encode_extraction and decode_extraction carry an ExtractedTree or an error across
 * unchanged, and that decoding refuses any bytes other than exactly one whole encoding.
 */
#include "mods/extraction_wire.h"

#include <gtest/gtest.h>

namespace aslt {
namespace {

// Copies the entries out as strings so that two lists can be compared with EXPECT_EQ.
std::vector<std::string> items(const PathList& list) {
  std::vector<std::string> out;
  for (size_t i = 0; i < list.size(); ++i) out.emplace_back(list[i]);
  return out;
}

TEST(ExtractionWire, AnOutcomeComesBackAsItWas) {
  ExtractedTree tree;
  tree.files.push_back("Mod/manifest.json");
  // Built with an explicit length of 9 so that the embedded NUL stays. The encoding must keep odd
  // bytes and empty paths intact.
  tree.files.push_back(std::string("odd\0name\xff", 9));
  tree.files.push_back("");
  tree.folders.push_back("Mod/empty");
  tree.skipped = {1, 2, 3, 4};
  auto back = decode_extraction(encode_extraction(tree));
  ASSERT_TRUE(back && back->ok());
  EXPECT_EQ(items((*back)->files), items(tree.files));
  EXPECT_EQ(items((*back)->folders), items(tree.folders));
  EXPECT_EQ((*back)->skipped, tree.skipped);

  auto empty = decode_extraction(encode_extraction(ExtractedTree{}));
  ASSERT_TRUE(empty && empty->ok());
  EXPECT_TRUE((*empty)->empty());

  auto failed = decode_extraction(encode_extraction(make_error("读取 RAR 头部失败: File header damaged")));
  ASSERT_TRUE(failed && !failed->ok());
  EXPECT_EQ(failed->error(), "读取 RAR 头部失败: File header damaged");
}

TEST(ExtractionWire, BytesThatAreNotAWholeOutcomeAreRefused) {
  ExtractedTree tree;
  tree.files.push_back("a/b.txt");
  std::string whole = encode_extraction(tree);
  // Every shorter prefix, the empty one included, must be refused, and so must one extra trailing
  // byte.
  for (size_t cut = 0; cut < whole.size(); ++cut)
    EXPECT_FALSE(decode_extraction(whole.substr(0, cut))) << cut;
  EXPECT_FALSE(decode_extraction(whole + "x"));
  EXPECT_FALSE(decode_extraction("X"));
  std::string huge_length = whole;
  huge_length[9] = '\x7f';  // the first path's length, far past the end
  EXPECT_FALSE(decode_extraction(huge_length));
}

}  // namespace
}  // namespace aslt
