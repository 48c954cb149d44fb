// The scheme registration in temporary XDG folders, judged by the desktop's own tools (desktop-file-validate,
// gio), and read back.
#include "nexus/nxm_registration.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "fakes/temp_tree.h"
#include "platform/process.h"
#include "util/files.h"

namespace aslt {
namespace {

using testing::read_text;
using testing::TempRoot;

struct Folders {
  TempRoot root;
  XdgDirs dirs() const {
    XdgDirs d;
    d.data_home = root / "data";
    d.config_home = root / "config";
    d.config_dirs = {root / "etc-xdg"};
    d.data_dirs = {root / "share"};
    return d;
  }
  // The environment that points GLib's tools at these folders only.
  std::map<std::string, std::optional<std::string>> env() const {
    return {{"XDG_DATA_HOME", (root / "data").string()},   {"XDG_CONFIG_HOME", (root / "config").string()},
            {"XDG_DATA_DIRS", (root / "share").string()},  {"XDG_CONFIG_DIRS", (root / "etc-xdg").string()},
            {"XDG_CURRENT_DESKTOP", std::nullopt},         {"LANG", "C"},
            {"LC_ALL", "C"},                               {"GIO_USE_VFS", "local"}};
  }
  fs::path entry() const { return root / "data" / "applications" / kDesktopEntryId; }
  fs::path mimeapps() const { return root / "config" / "mimeapps.list"; }
};

// A program that writes the arguments it was started with, one per line, into $RECORD_TO.
fs::path write_recording_program(const fs::path& dir, const std::string& name) {
  fs::create_directories(dir);
  fs::path exe = dir / name;
  testing::write_text(exe, "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > \"$RECORD_TO\"\n");
  fs::permissions(exe, fs::perms::owner_all);
  return exe;
}

TEST(NxmRegistration, ExecArgumentsAreQuotedByTheDesktopEntryRules) {
  struct Case {
    std::string path, in_file;
  };
  const Case cases[] = {
      {"/opt/a b/asltmm", R"("/opt/a b/asltmm")"},
      {"/opt/q\"x", R"("/opt/q\\"x")"},
      {"/opt/$HOME`id`", R"("/opt/\\$HOME\\`id\\`")"},
      {"/opt/back\\slash", R"("/opt/back\\\\slash")"},
      {"/opt/100%", R"("/opt/100%%")"},
      {"/opt/line\nbreak", R"("/opt/line\nbreak")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(desktop_exec_argument(c.path), c.in_file);
    std::optional<std::string> exec = desktop_string_unescaped(desktop_exec_argument(c.path) + " %u");
    ASSERT_TRUE(exec);
    EXPECT_EQ(desktop_exec_arguments(*exec), (std::vector<std::string>{c.path, "%u"}));
  }
  EXPECT_EQ(desktop_exec_arguments("\"/a\" \"b"), std::nullopt);
  EXPECT_EQ(desktop_exec_arguments("/usr/bin/x  --y %U"), (std::vector<std::string>{"/usr/bin/x", "--y", "%U"}));
  EXPECT_EQ(desktop_string_unescaped("a\\qb"), std::nullopt);
}

TEST(NxmRegistration, MimeappsKeepsEveryOtherLine) {
  const std::string ours = "x-scheme-handler/nxm=com.aslt.mod-manager.desktop;";
  struct Case {
    std::string before, after;
  };
  const Case cases[] = {
      {"", "[Default Applications]\n" + ours + "\n"},
      {"[Added Associations]\nx-scheme-handler/nxm=other.desktop;",
       "[Added Associations]\nx-scheme-handler/nxm=other.desktop;\n\n[Default Applications]\n" + ours + "\n"},
      {"# mine\n[Default Applications]\ntext/html=firefox.desktop\nx-scheme-handler/nxm = other.desktop;\n"
       "x-scheme-handler/nxm=third.desktop;\n\n[Added Associations]\nimage/png=eog.desktop;\n",
       "# mine\n[Default Applications]\ntext/html=firefox.desktop\n" + ours +
           "\n\n[Added Associations]\nimage/png=eog.desktop;\n"},
      {"[Default Applications]\ntext/html=firefox.desktop\n\n[Removed Associations]\nx-scheme-handler/nxm=a;\n",
       "[Default Applications]\ntext/html=firefox.desktop\n" + ours +
           "\n\n[Removed Associations]\nx-scheme-handler/nxm=a;\n"},
      {"[Default Applications]\r\ntext/html=firefox.desktop\r\n",
       "[Default Applications]\r\ntext/html=firefox.desktop\r\n" + ours + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before);
    EXPECT_EQ(mimeapps_with_default(c.before, kNxmMimeType, kDesktopEntryId), c.after);
  }
}

TEST(NxmRegistration, WrittenEntriesPassTheDesktopToolsAndStartTheProgram) {
  // Names the Desktop Entry rules must quote; GLib refuses a program path holding "%" even when escaped.
  for (const std::string name : {"with space", "quote\"d", "dollar$HOME", "back\\slash"}) {
    SCOPED_TRACE(name);
    Folders f;
    const fs::path exe = write_recording_program(f.root / name, "mod manager");
    ASSERT_TRUE(register_nxm_protocol(f.dirs(), exe, "PNG bytes").ok());
    EXPECT_EQ(read_text(f.root / "data" / "icons" / kIconFileName), "PNG bytes");

    ProcessResult valid = run_process(ProcessSpec{{"desktop-file-validate", f.entry().string()}, f.env()});
    EXPECT_EQ(valid.exit_code, 0) << valid.out << valid.err << read_text(f.entry());
    EXPECT_EQ(valid.out + valid.err, "");

    ProcessResult mime = run_process(ProcessSpec{{"gio", "mime", kNxmMimeType}, f.env()});
    EXPECT_EQ(mime.exit_code, 0) << mime.err;
    const std::string first_line = mime.out.substr(0, mime.out.find('\n'));
    EXPECT_TRUE(first_line.starts_with("Default application for ") &&
                first_line.ends_with("x-scheme-handler/nxm?: com.aslt.mod-manager.desktop"))
        << mime.out;

    // GLib parses Exec as the desktop does: the program starts with the link as its one argument.
    auto env = f.env();
    env["RECORD_TO"] = (f.root / "argv.txt").string();
    ProcessResult open =
        run_process(ProcessSpec{{"gio", "open", "nxm://ashenlattice/mods/1/files/2?key=K&expires=3"}, env});
    EXPECT_EQ(open.exit_code, 0) << open.err;
    std::string argv;
    for (int i = 0; i < 100 && argv.find('\n', argv.find('\n') + 1) == std::string::npos; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      argv = read_text(f.root / "argv.txt");
    }
    EXPECT_EQ(argv, exe.string() + "\nnxm://ashenlattice/mods/1/files/2?key=K&expires=3\n");

    NxmRegistration back = check_nxm_registration(f.dirs(), exe.string());
    EXPECT_TRUE(back.registered);
    EXPECT_EQ(back.command, exe.string() + " %u");
    EXPECT_TRUE(back.points_to_self);
  }
}

TEST(NxmRegistration, AnotherDefaultNoneAndTheOrderOfTheLists) {
  Folders f;
  const XdgDirs dirs = f.dirs();
  EXPECT_EQ(to_json(check_nxm_registration(dirs, "/opt/asltmm")).dump(),
            R"({"registered":false,"command":null,"points_to_self":false})");

  ASSERT_TRUE(register_nxm_protocol(dirs, "/opt/ASLT/asltmm", "png").ok());
  // Letter case aside, the command names the running program.
  NxmRegistration self = check_nxm_registration(dirs, "/opt/aslt/AsltMM");
  EXPECT_TRUE(self.points_to_self);
  EXPECT_FALSE(check_nxm_registration(dirs, "/opt/other").points_to_self);
  EXPECT_FALSE(check_nxm_registration(dirs, std::nullopt).points_to_self);

  // Another program took the scheme in a file that counts first: a desktop's own list, listing a missing entry
  // before its own.
  testing::write_text(f.root / "share" / "applications" / "other.desktop",
                      "[Desktop Entry]\nType=Application\nName=Other\nExec=/usr/bin/other --open %u\n");
  XdgDirs gnome = dirs;
  gnome.desktops = {"gnome"};
  testing::write_text(f.root / "config" / "gnome-mimeapps.list",
                      "[Default Applications]\nx-scheme-handler/nxm=gone.desktop;other.desktop;\n");
  NxmRegistration other = check_nxm_registration(gnome, "/opt/ASLT/asltmm");
  EXPECT_TRUE(other.registered);
  EXPECT_EQ(other.command, "/usr/bin/other --open %u");
  EXPECT_FALSE(other.points_to_self);
  // Without that desktop, ours counts again.
  EXPECT_EQ(check_nxm_registration(dirs, "/opt/ASLT/asltmm").command, "/opt/ASLT/asltmm %u");

  // A default whose entry is nowhere installed, or hidden, is none.
  testing::write_text(f.mimeapps(), "[Default Applications]\nx-scheme-handler/nxm=gone.desktop;\n");
  EXPECT_FALSE(check_nxm_registration(dirs, "/opt/ASLT/asltmm").registered);
  testing::write_text(f.root / "data" / "applications" / "gone.desktop", "[Desktop Entry]\nHidden=true\nExec=/x\n");
  EXPECT_FALSE(check_nxm_registration(dirs, "/opt/ASLT/asltmm").registered);
}

TEST(NxmRegistration, ALinkedMimeappsListIsWrittenThroughItsLinkWithItsMode) {
  Folders f;
  const fs::path target = f.root / "dotfiles" / "mimeapps.list";
  testing::write_text(target, "[Default Applications]\ntext/html=firefox.desktop\n");
  ::chmod(target.c_str(), 0600);
  fs::create_directories(f.mimeapps().parent_path());
  fs::create_symlink(target, f.mimeapps());

  ASSERT_TRUE(register_nxm_protocol(f.dirs(), "/opt/asltmm", "png").ok());
  EXPECT_TRUE(fs::is_symlink(f.mimeapps()));
  EXPECT_EQ(read_text(target),
            "[Default Applications]\ntext/html=firefox.desktop\nx-scheme-handler/nxm=com.aslt.mod-manager.desktop;\n");
  struct stat st;
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
}

TEST(NxmRegistration, FailuresStopAndSay) {
  Folders f;
  XdgDirs no_home = f.dirs();
  no_home.data_home.reset();
  EXPECT_FALSE(register_nxm_protocol(no_home, "/opt/asltmm", "png").ok());

  // A config folder that is a file: the entry is written, mimeapps.list cannot be.
  testing::write_text(f.root / "config", "not a folder");
  Status s = register_nxm_protocol(f.dirs(), "/opt/asltmm", "png");
  ASSERT_FALSE(s.ok());
  EXPECT_NE(s.error().find("config"), std::string::npos) << s.error();
  EXPECT_TRUE(fs::exists(f.entry()));

  // A mimeapps.list too large to be one is not read, nor replaced.
  Folders big;
  testing::write_text(big.mimeapps(), std::string(2 << 20, '#'));
  EXPECT_FALSE(register_nxm_protocol(big.dirs(), "/opt/asltmm", "png").ok());
  EXPECT_EQ(fs::file_size(big.mimeapps()), size_t{2} << 20);
}

}  // namespace
}  // namespace aslt
