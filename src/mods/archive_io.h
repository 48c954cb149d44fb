#pragma once
// Internals of the archive installer shared by its ZIP, 7z and RAR readers.
#include <archive.h>
#include <archive_entry.h>

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "mods/install_plan.h"
#include "util/result.h"
#include "util/safe_write.h"
#include "util/utf8_locale.h"

namespace aslt {

namespace fs = std::filesystem;

// A libarchive reader, freed on every way out.
struct ArchiveReader {
  struct archive* handle = nullptr;
  ArchiveReader() = default;
  ArchiveReader(const ArchiveReader&) = delete;
  ArchiveReader& operator=(const ArchiveReader&) = delete;
  ~ArchiveReader();
  std::string error_text() const;
};

// What one archive entry is, as far as installing goes.
EntryKind entry_kind(struct archive_entry* entry);

// The entries an installation leaves out, by why.
struct SkippedEntries {
  size_t links = 0;         // symbolic links and junctions (and hard links the ZIP and 7z readers report)
  size_t hard_links = 0;    // hard links whose target is not among the archive's files
  size_t special = 0;       // devices, FIFOs and sockets
  size_t unsafe_names = 0;  // names that lead outside the folder they belong to
  size_t total() const { return links + hard_links + special + unsafe_names; }
  bool operator==(const SkippedEntries&) const = default;
};

// Notes an entry that is installed neither as a folder nor as a file, or whose name is refused.
void note_skipped(const EntryKind& kind, bool safe_name, SkippedEntries& skipped);

// "<archive>: skipped 3 entries (2 symbolic links, 1 unsafe name)"; empty when nothing was skipped.
std::string skipped_entries_text(const std::string& archive_name, const SkippedEntries& skipped);

// Writes that text, when there is one, to the log (standard error) as "[install] <text>".
void log_skipped_entries(const fs::path& archive, const SkippedEntries& skipped);

// Writes a folder entry (errors ignored) or a regular file entry below base_dir/<parts>, streaming the file's
// content from the reader. Errors are the system's or the reader's text.
Status write_entry(struct archive* reader, const EntryKind& kind, int base_dir, const std::vector<std::string>& parts,
                   SubdirCache& folders);

// Creates <dir>/<name> and streams the current entry's data into it. A warning while the data is read (a checksum
// that does not match, damaged data) is an error too.
Status write_entry_data(struct archive* reader, int dir, const std::string& name);

// A wide (UTF-32) text as UTF-8.
std::string wide_to_utf8(const wchar_t* text);

// "无法读取压缩包: <detail>" with the hint that the file may be damaged or no ZIP archive.
std::string unreadable_zip_text(const std::string& detail);

// The failure to read an entry's data: for an encrypted entry (no password is ever asked for), "解压 ZIP 失败:
// <detail>" with the hint that the file may be damaged or password protected, as for 7z and RAR; otherwise the
// detail as it is.
std::string zip_data_error_text(struct archive_entry* entry, const std::string& detail);

// True when the file ends in a ZIP end-of-central-directory record that counts no entries (libarchive does not
// recognise such an archive at all).
bool zip_declares_no_entries(const fs::path& archive);

// Opens a ZIP archive for reading. first: the messages of an installation's first opening (the reader's text
// inside unreadable_zip_text, with the hint on what a mod archive holds when the file itself cannot be opened);
// otherwise the bare texts.
Status open_zip(const fs::path& archive, ArchiveReader& reader, bool first);

// Names of folders that an installation filled from one manifest folder of the archive, as bytes: they hold their
// manifest directly, so there is nothing to unwrap in them.
using ModFolders = std::set<std::string>;

// extract_and_install_archive, telling which folders it filled with a whole mod.
Status extract_and_install_archive(const fs::path& archive, const fs::path& mods, ModFolders& mod_folders);

// The ZIP branch.
Status install_zip(const fs::path& archive, const fs::path& mods, ModFolders& mod_folders);

// The 7z and RAR branches: the archive is extracted into a temporary folder, then installed from there.
Status install_through_temp(const fs::path& archive, const fs::path& mods, bool rar, ModFolders& mod_folders);

// The failure of an archive that has nothing to install: no entries, or none that may be written.
Error empty_archive_error(const fs::path& archive);

// Paths kept one after another in one text: an extraction notes one per entry, between the reader's own buffers,
// and a small allocation each would leave the heap fragmented.
class PathList {
 public:
  void push_back(std::string_view path) {
    text_.append(path);
    ends_.push_back(text_.size());
  }
  std::string_view operator[](size_t i) const {
    size_t begin = i == 0 ? 0 : ends_[i - 1];
    return std::string_view(text_).substr(begin, ends_[i] - begin);
  }
  size_t size() const { return ends_.size(); }
  bool empty() const { return ends_.empty(); }

 private:
  std::string text_;
  std::vector<size_t> ends_;
};

// What an extraction wrote. Each file entry is written as a file of its own directly in the extraction folder,
// named by its number: no folder is made (or removed again) before it is known where the files go.
struct ExtractedTree {
  PathList files;    // the path of each file entry, "/"-separated and made safe, in archive order; of two files of
                     // one path the later counts
  PathList folders;  // the paths of the folder entries
  SkippedEntries skipped;

  // Takes a file entry; returns the name to write it under.
  std::string add_file(const std::vector<std::string>& parts);
  // The name file entry n is written under.
  static std::string stored_name(size_t n) { return std::to_string(n); }
  bool empty() const { return files.empty() && folders.empty(); }
};

// Extract a whole 7z or RAR archive into an empty folder as above, skipping hostile names, links and devices.
Result<ExtractedTree> extract_7z(const fs::path& archive, const fs::path& dest);
Result<ExtractedTree> extract_rar(const fs::path& archive, const fs::path& dest);

}  // namespace aslt
