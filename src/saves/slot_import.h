#pragma once
// Unpacking a save archive into a slot folder, all or nothing, and finishing or undoing one that was cut off.
//
// Every file is first written to a temporary name in its destination folder. Only when the whole archive has been
// read without a fault are they put in place, in archive order: a file already there is first renamed aside, then
// the new one is renamed onto its name. Before the first rename a journal in the saves root lists every rename and
// every folder made; a failure, or the next start after a kill, undoes exactly those (an original renamed aside
// comes back as it was: its mode, a link, a name in any bytes), so files the archive does not touch are never
// rewritten. Once all are in place the journal is removed, and what is left (the originals renamed aside) is
// removed too. Every temporary name begins with kImportTempPrefix; nothing else in a slot does.
//
// Nothing is written outside the slot: below the saves root every folder is opened without following links, and
// an archive whose destination folders meet a link, that holds several slots, or whose files would not fit in the
// free space of the saves root is refused before anything is written.
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/result.h"

namespace aslt {

namespace fs = std::filesystem;

inline constexpr std::string_view kImportTempPrefix = ".asltmm-import-";
inline constexpr std::string_view kImportJournalName = ".asltmm-import-journal";

inline constexpr std::string_view kSeveralSlotsText = "压缩包中有多个存档槽位，一次只能导入一个槽位";
inline constexpr std::string_view kNoRoomText = "压缩包解压后超过存档文件夹所在磁盘的剩余空间";
inline constexpr std::string_view kSlotLinkText = "存档槽位中有符号链接，无法导入: {}";
inline constexpr std::string_view kEntrySizeText = "压缩包条目的大小与记录不符: {}";

// A name the program gives its own temporary files inside a slot.
bool is_import_temp_name(std::string_view name);

struct SaveArchiveInfo {
  std::string prefix;           // taken off every name (see import_plan.h)
  bool has_saves_file = false;  // some file lands in the slot's saves folder
  bool several_slots = false;   // files lie in the saves folders of more than one slot
  uint64_t unpacked_bytes = 0;  // the sizes of the files to write, as the archive declares them
  std::vector<std::vector<std::string>> folders;  // the destination folders below the slot, each once
};

// The first pass over an archive: the names and sizes only. A file that is no readable ZIP fails with the reader's
// text; a ZIP without entries gives an empty info.
Result<SaveArchiveInfo> read_save_archive_info(const fs::path& archive);

// The bytes a file of that folder may still take (its file system's room for this user); nothing when unknown.
std::optional<uint64_t> free_bytes_at(const fs::path& folder);

// Checks made before anything is written: one slot, room for the files within `free_bytes`, no link on the way to
// any destination folder of the slot <root>/<slot_parts...>. Nothing when the import may go on, else the refusal's
// text.
std::optional<std::string> refuse_import(const SaveArchiveInfo& info, const fs::path& root,
                                         const std::vector<std::string>& slot_parts,
                                         std::optional<uint64_t> free_bytes);

// Unpacks the archive into <root>/<slot_parts...>, the slot folder (it and its parents below root are made when
// missing). No entry writes more than its declared size.
Status unpack_save_archive(const fs::path& archive, const SaveArchiveInfo& info, const fs::path& root,
                           const std::vector<std::string>& slot_parts);

// Held by an import from its backup to its end, and by the recovery below: one of them at a time.
std::mutex& save_imports_mutex();

// Undoes an import that a kill cut off while its files were put in place (its journal is still there) and removes
// every temporary file an import left in the slots of the root. Before an import, and before a scan.
void recover_interrupted_import(const fs::path& root);

}  // namespace aslt
