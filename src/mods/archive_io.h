#pragma once
// Internals of the archive installer shared by its ZIP, 7z and RAR readers.
#include <archive.h>
#include <archive_entry.h>

#include <filesystem>
#include <optional>
#include <string>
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

// Writes a folder entry (errors ignored) or a regular file entry below base_dir/<prefix>/<parts>, streaming the
// file's content from the reader. Errors are the system's or the reader's text.
Status write_entry(struct archive* reader, const EntryKind& kind, int base_dir, const std::vector<std::string>& prefix,
                   const std::vector<std::string>& parts, SubdirCache& folders);

// A ZIP entry name as text: UTF-8 when it is marked or valid UTF-8, else code page 437; "\" becomes "/".
std::string zip_entry_name(struct archive_entry* entry);

// A wide (UTF-32) text as UTF-8.
std::string wide_to_utf8(const wchar_t* text);

// Code page 437 bytes as UTF-8.
std::string cp437_to_utf8(std::string_view bytes);

// "无法读取压缩包: <detail>" with the hint that the file may be damaged or no ZIP archive.
std::string unreadable_zip_text(const std::string& detail);

// True when the file ends in a ZIP end-of-central-directory record that counts no entries (libarchive does not
// recognise such an archive at all).
bool zip_declares_no_entries(const fs::path& archive);

// Opens a ZIP archive for reading. first: the messages of an installation's first opening (the reader's text
// inside unreadable_zip_text, with the hint on what a mod archive holds when the file itself cannot be opened);
// otherwise the bare texts.
Status open_zip(const fs::path& archive, ArchiveReader& reader, bool first);

// The ZIP branch.
Status install_zip(const fs::path& archive, const fs::path& mods);

// The 7z and RAR branches: the archive is extracted into a temporary folder, then installed from there.
Status install_through_temp(const fs::path& archive, const fs::path& mods, bool rar);

// Extract a whole 7z or RAR archive into an empty folder, skipping hostile names, links and devices.
Status extract_7z(const fs::path& archive, const fs::path& dest);
Status extract_rar(const fs::path& archive, const fs::path& dest);

}  // namespace aslt
