/*
 * Builds and inspects file trees for tests. TempRoot makes a fresh folder and removes it
 * recursively when destroyed. tree_listing walks a folder into sorted lines and describes each
 * regular file through read_text and listed_file. The remaining functions each stand alone and
 * share no state: ICU converts text between charsets, run_process starts tools, a PATH scan finds
 * a 7-Zip command, and libarchive writes archives.
 */
#include "fakes/temp_tree.h"

#include "platform/process.h"

#include "fakes/child_process.h"

#include <archive.h>
#include <archive_entry.h>
#include <openssl/evp.h>
#include <unicode/ucnv.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace aslt::testing {

// The constructor treats an empty path from fakes::temp_folder as failure and throws, so no test
// runs against an empty root.
TempRoot::TempRoot() : path_(fakes::temp_folder("asltmm-test")) {
  if (path_.empty()) throw std::runtime_error("mkdtemp failed");
}

TempRoot::~TempRoot() {
  // The error_code overload keeps remove_all from throwing inside a destructor; a folder that
  // cannot be removed is simply left behind.
  std::error_code ec;
  fs::remove_all(path_, ec);
}

// For a file that cannot be opened, the unopened filebuf gives no characters when streamed, so the
// result is the empty string.
std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::vector<std::string> tree_listing(const fs::path& root, const std::string& skip) {
  std::vector<std::string> out;
  std::error_code ec;
  // The error_code overloads keep the walk from throwing; a missing root makes the iterator start
  // equal to end, so the listing is empty.
  for (fs::recursive_directory_iterator it(root, fs::directory_options::none, ec), end; it != end;
       it.increment(ec)) {
    // Paths are made relative to root so that listings of two trees in different places can be
    // compared line by line.
    std::string rel = fs::relative(it->path(), root).string();
    // A path is skipped when it equals skip or starts with skip plus a slash, so skip "a" drops
    // "a" and "a/b" but keeps "ab".
    if (!skip.empty() && (rel == skip || rel.rfind(skip + "/", 0) == 0)) {
      // Stopping the descent here keeps the walk out of the skipped folder; a link to a folder is
      // never entered, because directory_options::none does not follow links.
      if (it->is_directory() && !it->is_symlink()) it.disable_recursion_pending();
      continue;
    }
    // Links are tested first because is_directory follows them; a link to a folder would otherwise
    // be listed as a folder.
    if (it->is_symlink()) {
      out.push_back(rel + " -> " + fs::read_symlink(it->path()).string());
    } else if (it->is_directory()) {
      out.push_back(rel + "/");
    } else if (it->is_regular_file()) {
      out.push_back(listed_file(rel, read_text(it->path())));
    } else {
      // Anything else, such as a fifo or a socket, is listed by its name alone.
      out.push_back(rel);
    }
  }
  // Sorting makes the result independent of the order in which the file system returns entries.
  std::sort(out.begin(), out.end());
  return out;
}

std::string listed_file(const std::string& rel, const std::string& content) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(content.data(), content.size(), digest, &length, EVP_sha256(), nullptr);
  static const char hex[] = "0123456789abcdef";
  std::string shown;
  // Only the first six digest bytes are shown, each as two hex digits, high nibble first; a byte
  // 0xab followed by 0x01 gives "ab01".
  for (unsigned int i = 0; i < 6 && i < length; ++i) {
    shown.push_back(hex[digest[i] >> 4]);
    shown.push_back(hex[digest[i] & 0xF]);
  }
  return rel + " (" + std::to_string(content.size()) + " bytes, " + shown + ")";
}

std::string encoded_in(const std::string& utf8, const char* charset) {
  UErrorCode status = U_ZERO_ERROR;
  // ucnv_convert writes no more than this capacity and returns the length it produced; a longer
  // result sets an overflow status and so throws rather than being cut short.
  std::string out(utf8.size() * 4 + 4, '\0');
  int32_t n = ucnv_convert(charset, "UTF-8", out.data(), static_cast<int32_t>(out.size()), utf8.data(),
                           static_cast<int32_t>(utf8.size()), &status);
  // Any ICU failure, such as an unknown converter name, ends in an exception that names both the
  // text and the charset.
  if (U_FAILURE(status)) throw std::runtime_error("cannot write " + utf8 + " in " + charset);
  out.resize(static_cast<size_t>(n));
  return out;
}

int run_tool(const std::vector<std::string>& argv, const fs::path& cwd) {
  ProcessResult r = run_process(ProcessSpec{argv, {}, cwd, -1, false});
  // The exit code is optional in ProcessResult, and a missing code becomes -1.
  return r.exit_code.value_or(-1);
}

std::string seven_zip_tool() {
  // 7zz is preferred: the whole PATH is searched for it before 7z is tried.
  for (const char* name : {"7zz", "7z"}) {
    // Without PATH, only /usr/bin is searched.
    std::string path_env = getenv("PATH") ? getenv("PATH") : "/usr/bin";
    std::stringstream ss(path_env);
    std::string dir;
    while (std::getline(ss, dir, ':'))
      if (!dir.empty() && ::access((fs::path(dir) / name).c_str(), X_OK) == 0) return name;
  }
  return "";
}

void write_archive(const fs::path& path, const std::string& format, const std::vector<ArchiveEntry>& entries) {
  struct archive* a = archive_write_new();
  // Any format other than "zip" produces a 7-Zip archive.
  if (format == "zip")
    archive_write_set_format_zip(a);
  else
    archive_write_set_format_7zip(a);
  if (archive_write_open_filename(a, path.c_str()) != ARCHIVE_OK) throw std::runtime_error("archive open failed");
  for (const auto& e : entries) {
    struct archive_entry* entry = archive_entry_new();
    // The name is copied exactly as given, so tests can put unusual or hostile names into the
    // archive.
    archive_entry_copy_pathname(entry, e.name.c_str());
    if (e.kind == ArchiveEntry::Dir) {
      archive_entry_set_filetype(entry, AE_IFDIR);
      archive_entry_set_perm(entry, 0755);
    } else if (e.kind == ArchiveEntry::Symlink) {
      archive_entry_set_filetype(entry, AE_IFLNK);
      archive_entry_set_perm(entry, 0777);
      // For a link, content holds the target; it goes into the header and is never written as
      // data.
      archive_entry_copy_symlink(entry, e.content.c_str());
    } else {
      archive_entry_set_filetype(entry, AE_IFREG);
      archive_entry_set_perm(entry, 0644);
      // Only regular files get a size, and it must match the bytes that archive_write_data writes
      // after the header.
      archive_entry_set_size(entry, static_cast<la_int64_t>(e.content.size()));
    }
    archive_write_header(a, entry);
    // Folders, links and empty files consist of a header alone.
    if (e.kind == ArchiveEntry::File && !e.content.empty()) archive_write_data(a, e.content.data(), e.content.size());
    archive_entry_free(entry);
  }
  // Closing finishes the archive before the handle is freed.
  archive_write_close(a);
  archive_write_free(a);
}

}  // namespace aslt::testing
