// A whole archive installed into an empty mods folder through the real readers (libarchive for ZIP and 7z, the
// UnRAR library for RAR). Whatever the archive holds: nothing is written outside the mods folder, no link is made,
// and no temporary folder is left behind.
//
// Input: one byte that picks the format (ZIP, 7z, RAR), then the archive's bytes.
#include <sys/stat.h>
#include <unrar/dll.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

#include "fuzz_check.h"
#include "mods/archive_io.h"
#include "platform/child_run.h"
#include "util/files.h"
#include "util/temp_dir.h"

using namespace aslt;
namespace fs = std::filesystem;

namespace {

fs::path g_base;  // holds the archive, the mods folder and, as TMPDIR, the extraction folders

void check_tree(const fs::path& dir) {
  std::error_code ec;
  for (fs::recursive_directory_iterator it(dir, fs::directory_options::none, ec), end; !ec && it != end;
       it.increment(ec)) {
    struct stat st{};
    FUZZ_CHECK(::lstat(it->path().c_str(), &st) == 0);
    FUZZ_CHECK(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode));
    FUZZ_CHECK(is_safe_component(path_text(it->path().filename())));
  }
  FUZZ_CHECK(!ec);
}

// A RAR5 header may name a dictionary of up to 4 GiB, which the UnRAR library allocates before it reads any data.
// The program only reserves that memory (about 0.2 s, untouched pages), but AddressSanitizer maps its shadow, which
// takes seconds: a hang of the sanitizer, not of the program. Such archives are listed, not unpacked.
// (The installer reads RAR in a copy of the process; a crash there comes back as a failed install, and a sanitizer
// report of the copy shows in the log without ending the run.)
bool names_huge_rar_dictionary(const fs::path& archive) {
  constexpr unsigned kMaxDictKiB = 256 * 1024;
  std::string name = archive.string();
  RAROpenArchiveDataEx open{};
  open.ArcName = name.data();
  open.OpenMode = RAR_OM_LIST;
  HANDLE handle = RAROpenArchiveEx(&open);
  if (handle == nullptr) return false;
  bool huge = false;
  RARHeaderDataEx header{};
  while (!huge && RARReadHeaderEx(handle, &header) == ERAR_SUCCESS) {
    huge = header.DictSize > kMaxDictKiB;
    if (RARProcessFile(handle, RAR_SKIP, nullptr, nullptr) != ERAR_SUCCESS) break;
  }
  RARCloseArchive(handle);
  return huge;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Result<fs::path> base = make_temp_dir(system_temp_dir(), "asltmm-fuzz-archive-");
  FUZZ_CHECK(base.ok());
  g_base = *base;
  ::setenv("TMPDIR", g_base.c_str(), 1);
  std::atexit([] {
    std::error_code ec;
    fs::remove_all(g_base, ec);
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static const char* const kNames[] = {"fuzzed.zip", "fuzzed.7z", "fuzzed.rar"};
  const std::string name = kNames[data[0] % 3];
  const fs::path archive = g_base / name;
  const fs::path mods = g_base / "mods";
  {
    std::ofstream out(archive, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
    FUZZ_CHECK(out.good());
  }
  if (name == "fuzzed.rar") {
    // Listed in a copy of the process, as the installer reads RAR: a header can crash the library.
    ChildRun listed = run_in_child([&] { return std::string(names_huge_rar_dictionary(archive) ? "huge" : ""); }, 16);
    if (listed.end == ChildRun::End::Finished && listed.output == "huge") {
      fs::remove(archive);
      return 0;
    }
  }
  ModFolders mod_folders;
  (void)extract_and_install_archive(archive, mods, mod_folders);
  for (const std::string& folder : mod_folders) FUZZ_CHECK(is_safe_component(folder));

  std::error_code ec;
  std::set<std::string> left;
  for (const fs::directory_entry& e : fs::directory_iterator(g_base, ec)) left.insert(path_text(e.path().filename()));
  left.erase(name);
  left.erase("mods");
  FUZZ_CHECK(left.empty());
  if (fs::exists(fs::symlink_status(mods, ec))) check_tree(mods);

  fs::remove_all(mods, ec);
  fs::remove(archive, ec);
  return 0;
}
