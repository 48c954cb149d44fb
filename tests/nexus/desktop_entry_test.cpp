// Desktop entries read as GLib reads them: the words of Exec, the key-file rules, where a program is found. What
// the desktop itself makes of whole entries is tested against gio in nxm_registration_test.cpp.
#include "nexus/desktop_entry.h"

#include <gtest/gtest.h>

#include "fakes/temp_tree.h"

namespace aslt {
namespace {

namespace fs = std::filesystem;
using Words = std::optional<std::vector<std::string>>;

// Each case pairs a command with the words shell_words must give, or nullopt for a refusal. Inside
// double quotes only the escaped quote, backslash, dollar and backtick lose their backslash, so
// "\n" stays two characters. Quoted pieces that touch join into one word, so 'it''s' gives "its".
// "#" starts a comment only at the start of a word. A backslash before a newline joins "a" and
// "b". A command with no words, blank or empty, is refused rather than giving an empty list.
TEST(DesktopEntry, ExecSplitsAsGlibsShellParser) {
  struct Case {
    std::string command;
    Words words;
  };
  const Case cases[] = {
      {"/usr/bin/x  --y\t%U", Words({"/usr/bin/x", "--y", "%U"})},
      {R"("/opt/a b/asltmm" %u)", Words({"/opt/a b/asltmm", "%u"})},
      {R"("/opt/q\"x\\y\$z\`w\n" end)", Words({"/opt/q\"x\\y$z`w\\n", "end"})},
      {R"('/opt/it''s' x)", Words({"/opt/its", "x"})},
      {R"(/opt/a\ b\"c)", Words({"/opt/a b\"c"})},
      {R"("/opt/100%%" %u)", Words({"/opt/100%%", "%u"})},
      {"prog # a comment\nnext", Words({"prog", "next"})},
      {"prog#not-a-comment", Words({"prog#not-a-comment"})},
      {"a\\\nb", Words({"ab"})},
      {R"("unclosed)", std::nullopt},
      {"'unclosed", std::nullopt},
      {"ends with \\", std::nullopt},
      {" \t ", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(shell_words(c.command), c.words) << c.command;
}

TEST(DesktopEntry, KeyFilesByGlibsRules) {
  // The text mixes a CRLF line end, blanks around "=", an indented key and a second "[Desktop
  // Entry]" header, which reopens the first group rather than starting a new one.
  std::optional<KeyFile> file = parse_key_file(
      "# comment\n\n[Desktop Entry]\r\nType = Application\nExec=first\n  Name=  A b \n[Other]\nX=1\n"
      "[Desktop Entry]\nExec=second\\s\\q\n");
  ASSERT_TRUE(file);
  EXPECT_EQ(file->first_group, "Desktop Entry");
  EXPECT_EQ(file->text("Desktop Entry", "Type"), "Application");
  EXPECT_EQ(file->text("Desktop Entry", "Exec"), "second \\q");  // the group is one, the later key wins
  // Leading blanks of a value are dropped and trailing ones kept, so "  A b " reads as "A b ".
  EXPECT_EQ(file->text("Desktop Entry", "Name"), "A b ");
  EXPECT_EQ(file->text("Other", "X"), "1");
  EXPECT_EQ(file->text("Other", "Y"), std::nullopt);

  // Each text breaks one rule: a key before any group header, a line without "=", an empty key, a
  // raw \xff byte in a key name, and text after the closing "]".
  for (const char* refused : {"Key=before any group\n[G]\n", "[G]\nno equals sign\n", "[G]\n=value\n",
                              "[G]\nbad \xff byte=1\n", "[G] trailing\nX=1\n"})
    EXPECT_FALSE(parse_key_file(refused)) << refused;

  std::optional<KeyFile> lists = parse_key_file("[L]\nids=a.desktop;;b.desktop ; c\\s.desktop\n");
  ASSERT_TRUE(lists);
  // The empty item between ";;" is dropped. Blanks around items are kept. The "\s" escape is
  // turned into a blank only after the split, so it never splits an item.
  EXPECT_EQ(lists->list("L", "ids"), (std::vector<std::string>{"a.desktop", "b.desktop ", " c .desktop"}));
}

TEST(DesktopEntry, ProgramsAreFoundAsGlibFindsThem) {
  testing::TempRoot root;
  const fs::path bin = root / "bin";
  testing::write_text(bin / "tool", "#!/bin/sh\n");
  // Only tool gets execute rights. plain keeps the mode write_text gave it and folder is a
  // directory, so neither counts as a program.
  fs::permissions(bin / "tool", fs::perms::owner_all);
  testing::write_text(bin / "plain", "not executable\n");
  fs::create_directories(bin / "folder");
  // "/nowhere" comes first, so a lookup must pass over a directory that does not exist and go on
  // to bin.
  const std::string path = "/nowhere:" + bin.string();

  EXPECT_EQ(find_program("tool", path), (bin / "tool").string());
  // A name with a directory part is checked as it stands, so no search path is needed.
  EXPECT_EQ(find_program((bin / "tool").string(), std::nullopt), (bin / "tool").string());
  EXPECT_EQ(find_program("plain", path), std::nullopt);
  EXPECT_EQ(find_program("folder", path), std::nullopt);
  EXPECT_EQ(find_program((bin / "missing").string(), path), std::nullopt);
  EXPECT_EQ(find_program("tool", std::string("/nowhere")), std::nullopt);
  EXPECT_EQ(find_program("", path), std::nullopt);

  const std::string exec = "Exec=\"" + (bin / "tool").string() + "\" %u\n";
  struct Case {
    std::string text;
    bool usable;
  };
  // Type must be Application and a TryExec must be found on the path. Exec may be missing, but if
  // present its first word must be an executable program. The first group of the file must be
  // [Desktop Entry].
  const Case cases[] = {
      {"[Desktop Entry]\nType=Application\n" + exec, true},
      {"[Desktop Entry]\nType=Application\nName=No Exec\n", true},
      {"[Desktop Entry]\nType=Application\nTryExec=tool\n" + exec, true},
      {"[Desktop Entry]\nType=Application\nTryExec=missing\n" + exec, false},
      {"[Desktop Entry]\nType=Link\n" + exec, false},
      {"[Desktop Entry]\n" + exec, false},
      {"[Desktop Entry]\nType=Application\nExec=plain %u\n", false},
      {"[Desktop Entry]\nType=Application\nExec=\"unclosed %u\n", false},
      {"[Other]\n[Desktop Entry]\nType=Application\n" + exec, false},
  };
  for (const Case& c : cases) {
    EntryVerdict verdict = judge_desktop_entry(c.text, path);
    EXPECT_EQ(verdict.usable.has_value(), c.usable) << c.text << verdict.problem;
    if (!c.usable) EXPECT_FALSE(verdict.problem.empty()) << c.text;
  }
  // The usable entry reports its program as Exec's first word with the quotes removed.
  EXPECT_EQ(judge_desktop_entry(cases[0].text, path).usable->program, (bin / "tool").string());
}

}  // namespace
}  // namespace aslt
