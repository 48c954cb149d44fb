// The code page of names that are not UTF-8, against names written in each code page.
#include "util/code_page.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakes/temp_tree.h"

namespace aslt {
namespace {

using testing::encoded_in;

struct DetectCase {
  const char* charset;
  CodePage page;
  std::vector<std::string> names;
};

TEST(DetectCodePage, ReadsTheNamesInTheCodePageTheyWereWrittenIn) {
  const DetectCase cases[] = {
      {"GB18030", CodePage::Gb18030, {"模组/", "模组/说明.txt", "汉化补丁/manifest.json"}},
      {"windows-950", CodePage::Big5, {"模組/", "模組/說明.txt"}},
      // "表" ends in the byte of "\\", "ー" is no kana letter in Unicode's eyes.
      {"Shift_JIS", CodePage::ShiftJis, {"表だよ/", "表だよ/一覧表.txt"}},
      {"Shift_JIS", CodePage::ShiftJis, {"ソース/表示.txt"}},
      // Korean syllables and Chinese characters share their bytes; the syllables common in Korean decide.
      {"windows-949", CodePage::EucKr, {"한국어 번역/", "한국어 번역/설명.txt"}},
      {"windows-1251", CodePage::Windows1251, {"Моды/", "Моды/описание.txt"}},
      {"ibm-866", CodePage::Cp866, {"Моды/", "Моды/описание.txt"}},
      {"ibm-437", CodePage::Cp437, {"Café/", "Café/naïve.txt", "Größe/Übersicht.txt"}},
      // An accented letter and the ASCII letter after it also make one Big5 or Shift_JIS character.
      {"ibm-437", CodePage::Cp437, {"Mejor diseño/diseño.json"}},
      {"ibm-437", CodePage::Cp437, {"Élite Knights/élite.dll"}},
      // A lone Cyrillic letter in CP866 reads as well as a lone accented one in CP437.
      {"ibm-437", CodePage::Cp437, {"Mod Ü/x.json"}},
  };
  for (const DetectCase& c : cases) {
    std::vector<std::string> bytes;
    for (const std::string& name : c.names) bytes.push_back(encoded_in(name, c.charset));
    std::vector<std::string_view> views(bytes.begin(), bytes.end());
    CodePage found = detect_code_page(views);
    EXPECT_EQ(code_page_name(found), std::string(code_page_name(c.page))) << c.names.back();
    for (size_t i = 0; i < bytes.size(); ++i) EXPECT_EQ(code_page_to_utf8(bytes[i], found), c.names[i]);
  }
}

TEST(CodePageToUtf8, ConvertsOnlyWhatTheCodePageDefines) {
  EXPECT_EQ(code_page_to_utf8("\x95\x5C.txt", CodePage::ShiftJis), "表.txt");
  EXPECT_EQ(code_page_to_utf8("\x95\x5C.txt", CodePage::Cp437), "ò\\.txt");
  // A lead byte without its second byte.
  EXPECT_EQ(code_page_to_utf8("\x82/", CodePage::Gb18030), std::nullopt);
  EXPECT_EQ(code_page_to_utf8("a\x95", CodePage::ShiftJis), std::nullopt);
  EXPECT_EQ(cp437_to_utf8("caf\x82\xFF"), "café\xC2\xA0");
}

TEST(ReadsAtLeastAsWell, KeepsUtf8UnlessTheCodePageReadsTheNameAsWell) {
  // "小" in GB18030 is D0 A1, which is also the UTF-8 of the Cyrillic "С": one letter either way.
  EXPECT_TRUE(reads_at_least_as_well("\xD0\xA1.txt", CodePage::Gb18030));
  EXPECT_FALSE(reads_at_least_as_well("日本.txt", CodePage::Cp437));
  EXPECT_FALSE(reads_at_least_as_well("日本.txt", CodePage::Windows1251));
}

}  // namespace
}  // namespace aslt
