// The scheme registration in temporary XDG folders, judged by the desktop's own tools (desktop-file-validate,
// gio), and read back the way the desktop reads it.
#include "nexus/nxm_registration.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "fakes/temp_tree.h"
#include "nexus/desktop_entry.h"
#include "platform/process.h"
#include "util/files.h"
#include "util/text.h"

namespace aslt {
namespace {

using testing::read_text;
using testing::TempRoot;

// All four XDG locations live under one temporary root: dirs() gives the program's view of them
// and env() gives GLib's tools the same folders, so both sides read the same files.
struct Folders {
  TempRoot root;
  XdgDirs dirs() const {
    XdgDirs d;
    d.data_home = root / "data";
    d.config_home = root / "config";
    // Each of the system lists holds just one folder here, so a search order between folders comes
    // only from data_home against share, and from config against etc-xdg.
    d.config_dirs = {root / "etc-xdg"};
    d.data_dirs = {root / "share"};
    return d;
  }
  // The environment that points GLib's tools at these folders only.
  std::map<std::string, std::optional<std::string>> env() const {
    // XDG_CURRENT_DESKTOP is set to nullopt so that a desktop counts only when gio_default sets
    // one, and the C locale keeps gio's output in the English form that gio_default matches by
    // prefix.
    return {{"XDG_DATA_HOME", (root / "data").string()},   {"XDG_CONFIG_HOME", (root / "config").string()},
            {"XDG_DATA_DIRS", (root / "share").string()},  {"XDG_CONFIG_DIRS", (root / "etc-xdg").string()},
            {"XDG_CURRENT_DESKTOP", std::nullopt},         {"LANG", "C"},
            {"LC_ALL", "C"},                               {"GIO_USE_VFS", "local"}};
  }
  // This is where register_nxm_protocol writes the program's desktop entry: the applications
  // folder of data_home.
  fs::path entry() const { return root / "data" / "applications" / kDesktopEntryId; }
  fs::path mimeapps() const { return root / "config" / "mimeapps.list"; }
  // The default handler gio names: its entry's id, or "" for none.
  std::string gio_default(const std::vector<std::string>& desktops = {}) const {
    auto e = env();
    // Only the first listed desktop is passed on to gio.
    if (!desktops.empty()) e["XDG_CURRENT_DESKTOP"] = desktops.front();
    ProcessResult mime = run_process(ProcessSpec{{"gio", "mime", kNxmMimeType}, e});
    EXPECT_EQ(mime.exit_code, 0) << mime.err;
    // When the output has no newline, find returns npos and substr keeps the whole output.
    const std::string first_line = mime.out.substr(0, mime.out.find('\n'));
    if (first_line.starts_with("No default applications")) return "";
    size_t colon = first_line.rfind(": ");
    EXPECT_TRUE(first_line.starts_with("Default application for ") && colon != std::string::npos) << mime.out;
    return colon == std::string::npos ? "?" : first_line.substr(colon + 2);
  }
};

// A program that writes the arguments it was started with, one per line, into $RECORD_TO.
fs::path write_recording_program(const fs::path& dir, const std::string& name) {
  // The script overwrites $RECORD_TO on each start, writing "$0" (the path it was started by) and
  // then each argument on its own line; owner_all sets the mode to 0700 so the desktop can execute
  // the script.
  fs::create_directories(dir);
  fs::path exe = dir / name;
  testing::write_text(exe, "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > \"$RECORD_TO\"\n");
  fs::permissions(exe, fs::perms::owner_all);
  return exe;
}

// Each path goes through two layers: Exec quoting puts a backslash before " ` $ and \, and
// key-file escaping then doubles every backslash. For example /opt/q"x becomes "/opt/q\"x" and
// then "/opt/q\\"x" in the file, while "%" is doubled to "%%". Unescaping the key file and
// splitting Exec must give back the path and %u.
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
    std::string exec = key_file_unescaped(desktop_exec_argument(c.path) + " %u");
    EXPECT_EQ(desktop_exec_arguments(exec), (std::vector<std::string>{c.path, "%u"}));
  }
  // An unterminated quote makes the whole Exec unusable, so the result is nullopt rather than a
  // partial split.
  EXPECT_EQ(desktop_exec_arguments("\"/a\" \"b"), std::nullopt);
  // Runs of blanks separate arguments without producing empty ones, and %U is kept as an argument
  // of its own.
  EXPECT_EQ(desktop_exec_arguments("/usr/bin/x  --y %U"), (std::vector<std::string>{"/usr/bin/x", "--y", "%U"}));
  // An escape the key-file rules do not know stays as written, as GLib keeps it.
  EXPECT_EQ(key_file_unescaped("a\\qb\\s\\\\"), "a\\qb \\");
}

// Only the nxm line of [Default Applications] changes: older nxm lines there, even ones with
// blanks around "=", are dropped; the new line goes after that group's last key and before its
// trailing blank line, and a new group is appended when none exists. The nxm lines of the other
// groups, comments and CRLF endings are kept.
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

// For each name, the test registers the program, checks the icon and whether the launcher link
// exists, validates the entry with no output at all, has gio name and open it, and reads the
// registration back.
TEST(NxmRegistration, WrittenEntriesPassTheDesktopToolsAndStartTheProgram) {
  // Names the Desktop Entry rules must quote, and names with "%" that GLib cannot start from Exec at all: those go
  // through the launcher link.
  for (const std::string name : {"with space", "quote\"d", "dollar$HOME", "back\\slash", "100%", "50%u off"}) {
    SCOPED_TRACE(name);
    Folders f;
    const fs::path exe = write_recording_program(f.root / name, "mod manager");
    ASSERT_TRUE(register_nxm_protocol(f.dirs(), exe, "PNG bytes").ok());
    EXPECT_EQ(read_text(f.root / "data" / "icons" / kIconFileName), "PNG bytes");
    // Any "%" in the name means the launcher link is used, and then $0 is the launcher path rather
    // than the script.
    const bool through_launcher = name.find('%') != std::string::npos;
    const fs::path launcher = nxm_launcher_path(f.root / "data");
    EXPECT_EQ(fs::is_symlink(launcher), through_launcher);
    const fs::path started = through_launcher ? launcher : exe;

    ProcessResult valid = run_process(ProcessSpec{{"desktop-file-validate", f.entry().string()}, f.env()});
    EXPECT_EQ(valid.exit_code, 0) << valid.out << valid.err << read_text(f.entry());
    EXPECT_EQ(valid.out + valid.err, "");
    EXPECT_EQ(f.gio_default(), kDesktopEntryId) << read_text(f.entry());

    // GLib parses Exec as the desktop does: the program starts with the link as its one argument.
    auto env = f.env();
    env["RECORD_TO"] = (f.root / "argv.txt").string();
    ProcessResult open =
        run_process(ProcessSpec{{"gio", "open", "nxm://ashenlattice/mods/1/files/2?key=K&expires=3"}, env});
    EXPECT_EQ(open.exit_code, 0) << open.err;
    std::string argv;
    // The started script runs apart from gio open, so the file is polled up to 100 times at 50 ms
    // (5 s) until it holds two lines; while it is empty, npos + 1 wraps to 0 and the second find
    // also returns npos.
    for (int i = 0; i < 100 && argv.find('\n', argv.find('\n') + 1) == std::string::npos; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      argv = read_text(f.root / "argv.txt");
    }
    EXPECT_EQ(argv, started.string() + "\nnxm://ashenlattice/mods/1/files/2?key=K&expires=3\n");

    // The check reads back the launcher's command when one is used, and still counts it as this
    // program.
    NxmRegistration back = check_nxm_registration(f.dirs(), exe.string());
    EXPECT_TRUE(back.registered);
    EXPECT_EQ(back.command, started.string() + " %u");
    EXPECT_TRUE(back.points_to_self);
  }
}

// A program that cannot be started from an entry, not even through the launcher (the data folder holds "%"): a
// failure, and no entry or default is written that the desktop would pass over.
TEST(NxmRegistration, ARegistrationTheDesktopCannotUseFails) {
  // Because the data folder itself holds "%", the launcher inside it cannot be started either;
  // registration must fail, naming the launcher, before any entry or mimeapps.list is written.
  TempRoot root;
  XdgDirs dirs;
  dirs.data_home = root / "data 100%";
  dirs.config_home = root / "config";
  const fs::path exe = write_recording_program(root / "bin 100%", "asltmm");
  Status s = register_nxm_protocol(dirs, exe, "png");
  ASSERT_FALSE(s.ok());
  EXPECT_NE(s.error().find("launcher"), std::string::npos) << s.error();
  EXPECT_FALSE(fs::exists(*dirs.data_home / "applications" / kDesktopEntryId));
  EXPECT_FALSE(fs::exists(root / "config" / "mimeapps.list"));
  EXPECT_FALSE(check_nxm_registration(dirs, exe.string()).registered);

  // A program that is gone cannot be registered either.
  Folders f;
  // The test's recording program is never created at this path.
  EXPECT_FALSE(register_nxm_protocol(f.dirs(), f.root / "gone" / "asltmm", "png").ok());
  EXPECT_FALSE(fs::exists(f.entry()));
}

// The handler the check names is the one gio names, for the ways desktops and other programs leave their files.
TEST(NxmRegistration, TheCheckNamesTheHandlerGioNames) {
  struct File {
    std::string path, text;  // below the folders' root
  };
  struct Case {
    const char* what;
    std::vector<File> files;
    std::string handler;  // its id, or "" for none
    std::vector<std::string> desktops = {};
  };
  const std::string prog = "/prog";  // below the root: written as an executable
  const std::string nxm = kNxmMimeType;
  // The helper builds a minimal entry, with extra keys placed before Exec so that cases can add
  // TryExec, Hidden or MimeType.
  auto entry = [](const std::string& exec, const std::string& extra = "") {
    return "[Desktop Entry]\nType=Application\nName=X\n" + extra + "Exec=" + exec + "\n";
  };
  // The two helpers write one nxm line under [Default Applications] or under [MIME Cache]; ids is
  // written exactly as given, so its blanks and semicolons are part of the case.
  auto defaults = [&](const std::string& ids) { return "[Default Applications]\n" + nxm + "=" + ids + "\n"; };
  auto cache = [&](const std::string& ids) { return "[MIME Cache]\n" + nxm + "=" + ids + "\n"; };
  const Case cases[] = {
      {"a usable default", {{"data/applications/a.desktop", entry("@ %u")}, {"config/mimeapps.list", defaults("a.desktop;")}},
       "a.desktop"},
      {"an older entry that doubled the % of its path",
       {{"data/applications/a.desktop", entry("\"@%%\" %u")}, {"config/mimeapps.list", defaults("a.desktop;")}}, ""},
      {"a default whose program is gone, the next listed is taken",
       {{"data/applications/a.desktop", entry("/gone/prog %u")}, {"data/applications/b.desktop", entry("@")},
        {"config/mimeapps.list", defaults("a.desktop;b.desktop;")}},
       "b.desktop"},
      {"no Type, a missing TryExec, another first group, a line that is none, a later Exec that is gone",
       {{"data/applications/a.desktop", "[Desktop Entry]\nName=X\nExec=@\n"},
        {"data/applications/b.desktop", entry("@", "TryExec=/gone\n")},
        {"data/applications/c.desktop", "[Other]\nX=1\n" + entry("@")},
        {"data/applications/d.desktop", entry("@", "not a key\n")},
        {"data/applications/e.desktop", entry("@") + "Exec=/gone\n"},
        {"config/mimeapps.list", defaults("a.desktop;b.desktop;c.desktop;d.desktop;e.desktop;")}},
       ""},
      {"an entry the desktop hides, a program on PATH, an escape it keeps, a blank before the list",
       {{"data/applications/a.desktop", entry("sh -c \\q", "Hidden=true\n")},
        {"config/mimeapps.list", defaults(" a.desktop;")}},
       "a.desktop"},
      {"a blank after a listed name is part of it",
       {{"data/applications/a.desktop", entry("@")}, {"config/mimeapps.list", defaults("a.desktop ;")}}, ""},
      {"a value with a blank after it",
       {{"data/applications/a.desktop", "[Desktop Entry]\nType=Application \nExec=@\n"},
        {"config/mimeapps.list", defaults("a.desktop")}},
       ""},
      {"an unreadable mimeapps.list counts for nothing",
       {{"data/applications/a.desktop", entry("@")}, {"config/mimeapps.list", defaults("a.desktop;") + "junk\n"}}, ""},
      {"the entry of the earlier folder cannot start, the later one can",
       {{"data/applications/a.desktop", entry("/gone")}, {"share/applications/a.desktop", entry("@ %u")},
        {"config/mimeapps.list", defaults("a.desktop")}},
       "a.desktop"},
      {"no default: the mimeinfo.cache of an applications folder",
       {{"share/applications/a.desktop", entry("@ %u", "MimeType=" + nxm + ";\n")},
        {"share/applications/mimeinfo.cache", cache("a.desktop;")}},
       "a.desktop"},
      {"no default: removed there",
       {{"share/applications/a.desktop", entry("@ %u")}, {"share/applications/mimeinfo.cache", cache("a.desktop;")},
        {"config/mimeapps.list", "[Removed Associations]\n" + nxm + "=a.desktop;\n"}},
       ""},
      {"no default: added in the config folder",
       {{"data/applications/a.desktop", entry("@")},
        {"config/mimeapps.list", "[Added Associations]\n" + nxm + "=a.desktop;\n"}},
       "a.desktop"},
      {"no default: added by a later folder for an entry of an earlier one",
       {{"data/applications/a.desktop", entry("@")},
        {"share/applications/mimeapps.list", "[Added Associations]\n" + nxm + "=a.desktop;\n"}},
       ""},
      {"a default in the data folders' defaults.list",
       {{"data/applications/a.desktop", entry("@")}, {"share/applications/defaults.list", defaults("a.desktop")}},
       "a.desktop"},
      {"the desktop's own list first",
       {{"data/applications/a.desktop", entry("@")}, {"data/applications/b.desktop", entry("@")},
        {"config/mimeapps.list", defaults("a.desktop")}, {"config/gnome-mimeapps.list", defaults("b.desktop")}},
       "b.desktop", {"GNOME"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Folders f;
    // Each case gets a fresh root and one real executable, so an Exec naming "@" can start while
    // "/gone" cannot.
    const fs::path program = write_recording_program(f.root.path(), "prog");
    for (const File& file : c.files) {
      std::string text = file.text;
      // Every "@" in a file's text is replaced by the script's absolute path before the file is
      // written.
      for (size_t at; (at = text.find('@')) != std::string::npos;) text.replace(at, 1, program.string());
      testing::write_text(f.root / file.path, text);
    }
    EXPECT_EQ(f.gio_default(c.desktops), c.handler);
    XdgDirs dirs = f.dirs();
    // gio receives the desktop name as written ("GNOME"), while the program receives it in lower
    // case.
    for (const std::string& d : c.desktops) dirs.desktops.push_back(ascii_lower(d));
    // PATH is passed so that an Exec naming "sh" is found the way the desktop finds it.
    NxmHandler found = find_nxm_handler(dirs, std::nullopt, program_search_path());
    EXPECT_EQ(found.desktop_id.value_or(""), c.handler);
    // A handler counts as registered exactly when the case expects an entry id.
    EXPECT_EQ(found.registration.registered, !c.handler.empty());
  }
}

// Before registering, the JSON form has a null command and both flags false.
TEST(NxmRegistration, AnotherDefaultAndTheCommandNamingThisProgram) {
  Folders f;
  const XdgDirs dirs = f.dirs();
  const fs::path exe = write_recording_program(f.root / "opt" / "ASLT", "asltmm");
  EXPECT_EQ(to_json(check_nxm_registration(dirs, exe.string())).dump(),
            R"({"registered":false,"command":null,"points_to_self":false})");

  ASSERT_TRUE(register_nxm_protocol(dirs, exe, "png").ok());
  // Letter case aside, the command names the running program; a link to it is the program too.
  const std::string upper = (f.root / "opt" / "aslt" / "AsltMM").string();
  EXPECT_EQ(check_nxm_registration(dirs, exe.string()).command, exe.string() + " %u");
  fs::create_symlink(exe, f.root / "linked");
  // A different letter case of the path and a symbolic link to exe both count as this program; an
  // unrelated path and a missing self path do not.
  for (const std::string& self : {exe.string(), upper, (f.root / "linked").string()})
    EXPECT_TRUE(check_nxm_registration(dirs, self).points_to_self) << self;
  EXPECT_FALSE(check_nxm_registration(dirs, (f.root / "other").string()).points_to_self);
  EXPECT_FALSE(check_nxm_registration(dirs, std::nullopt).points_to_self);

  // Another program took the scheme in a file that counts first: a desktop's own list, listing a missing entry
  // before its own.
  const fs::path other = write_recording_program(f.root / "usr", "other");
  // The other entry sits in the later data folder, and the GNOME list names gone.desktop first;
  // since no such entry exists it is skipped, and other.desktop is taken.
  testing::write_text(f.root / "share" / "applications" / "other.desktop",
                      "[Desktop Entry]\nType=Application\nName=Other\nExec=" + other.string() + " --open %u\n");
  XdgDirs gnome = dirs;
  // This lower-case name selects config/gnome-mimeapps.list, which counts before the plain
  // mimeapps.list.
  gnome.desktops = {"gnome"};
  testing::write_text(f.root / "config" / "gnome-mimeapps.list",
                      "[Default Applications]\nx-scheme-handler/nxm=gone.desktop;other.desktop;\n");
  NxmRegistration taken = check_nxm_registration(gnome, exe.string());
  EXPECT_TRUE(taken.registered);
  EXPECT_EQ(taken.command, other.string() + " --open %u");
  EXPECT_FALSE(taken.points_to_self);
  // Without that desktop, ours counts again.
  EXPECT_EQ(check_nxm_registration(dirs, exe.string()).command, exe.string() + " %u");
}

// Whether a start takes the scheme: not from another program the player may have chosen.
TEST(NxmRegistration, AStartTakesTheSchemeOnlyWhenNoOtherProgramHoldsIt) {
  // The helper builds a handler from four values: whether any handler was found, whether it starts
  // this program, the id of the entry found, and the first id listed as default.
  auto held = [](bool registered, bool self, std::optional<std::string> id, std::optional<std::string> first) {
    NxmHandler h;
    h.registration.registered = registered;
    h.registration.points_to_self = self;
    h.desktop_id = std::move(id);
    h.first_listed_default = std::move(first);
    return h;
  };
  struct Case {
    const char* what;
    NxmHandler handler;
    bool take;
  };
  // The scheme is taken when nothing holds it, when the entry is ours by id or starts this
  // program, or when our entry is the first listed default but no longer starts; it is left alone
  // when another program holds it, with or without a default.
  const Case cases[] = {
      {"nothing handles nxm://", held(false, false, std::nullopt, std::nullopt), true},
      {"this program", held(true, true, "com.aslt.mod-manager.desktop", "com.aslt.mod-manager.desktop"), true},
      {"this program's entry, an older path", held(true, false, "com.aslt.mod-manager.desktop", std::nullopt), true},
      {"an entry of the player's that starts this program", held(true, true, "my.desktop", "my.desktop"), true},
      {"our entry is the first default but went stale", held(true, false, "other.desktop", kDesktopEntryId), true},
      {"another program", held(true, false, "other.desktop", "other.desktop"), false},
      {"another program, found without a default", held(true, false, "other.desktop", std::nullopt), false},
  };
  for (const Case& c : cases) EXPECT_EQ(may_register_at_start(c.handler), c.take) << c.what;
}

// Mode 0600 is set before registering, so a rewrite that replaced the link with a new file, or
// that lost the mode, would show up in one of the checks below.
TEST(NxmRegistration, ALinkedMimeappsListIsWrittenThroughItsLinkWithItsMode) {
  Folders f;
  const fs::path target = f.root / "dotfiles" / "mimeapps.list";
  testing::write_text(target, "[Default Applications]\ntext/html=firefox.desktop\n");
  ::chmod(target.c_str(), 0600);
  fs::create_directories(f.mimeapps().parent_path());
  fs::create_symlink(target, f.mimeapps());

  ASSERT_TRUE(register_nxm_protocol(f.dirs(), write_recording_program(f.root / "opt", "asltmm"), "png").ok());
  EXPECT_TRUE(fs::is_symlink(f.mimeapps()));
  EXPECT_EQ(read_text(target),
            "[Default Applications]\ntext/html=firefox.desktop\nx-scheme-handler/nxm=com.aslt.mod-manager.desktop;\n");
  struct stat st;
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  // The 07777 mask keeps the permission bits together with setuid, setgid and sticky, so any
  // change there shows up.
  EXPECT_EQ(st.st_mode & 07777, 0600u);
}

TEST(NxmRegistration, FailuresStopAndSay) {
  Folders f;
  const fs::path exe = write_recording_program(f.root / "opt", "asltmm");
  XdgDirs no_home = f.dirs();
  // Without a data home there is nowhere to put the entry, so registration must fail.
  no_home.data_home.reset();
  EXPECT_FALSE(register_nxm_protocol(no_home, exe, "png").ok());

  // A config folder that is a file: the entry is written, mimeapps.list cannot be.
  testing::write_text(f.root / "config", "not a folder");
  Status s = register_nxm_protocol(f.dirs(), exe, "png");
  ASSERT_FALSE(s.ok());
  EXPECT_NE(s.error().find("config"), std::string::npos) << s.error();
  // The entry is written before mimeapps.list is tried, and it stays after that failure.
  EXPECT_TRUE(fs::exists(f.entry()));

  // A mimeapps.list too large to be one is not read, nor replaced.
  Folders big;
  // 2 << 20 is 2,097,152 bytes of "#"; registration refuses the file and leaves its size exactly
  // as it was.
  testing::write_text(big.mimeapps(), std::string(2 << 20, '#'));
  EXPECT_FALSE(register_nxm_protocol(big.dirs(), write_recording_program(big.root / "opt", "asltmm"), "png").ok());
  EXPECT_EQ(fs::file_size(big.mimeapps()), size_t{2} << 20);
}

}  // namespace
}  // namespace aslt
