#pragma once
// Restoring a mods backup: every entry of the archive goes back to its own path below the mods folder ("\" in a
// name read as "/"), adding and overwriting, never deleting.
#include <filesystem>
#include <functional>
#include <string>

#include "util/result.h"

namespace aslt {

namespace fs = std::filesystem;

// Nothing in the mods folder changes before the whole archive was read: every name must be safe and every entry
// a folder or a regular file ("备份包含不安全的条目: <name>" otherwise), and every file's data must read back
// without a checksum or data error. The files are written under hidden temporary names beside their places and
// renamed into place only once all of them are complete (a new file with the permission bits the archive gives it,
// under the umask; a replaced file keeps its mode); on a failure before that they are removed again, with
// the folders made for them. A link or a folder where a file goes, and a link on the way, are refused.
// An archive that cannot be read, or holds no entry, fails with the installer's texts.
Status restore_mods_backup(const fs::path& archive, const fs::path& mods);

// The staged files' names begin with this; while a restore runs, the mark lies in the mods folder.
inline constexpr const char* kRestoreTempPrefix = ".asltmm-restore-";
inline constexpr const char* kRestoreMark = ".asltmm-restore-under-way";

// What a start does after a cut restore (the mark is there): every staged file below the mods folder is deleted,
// then the mark. Links are not followed.
void recover_cut_restore(const fs::path& mods, const std::function<void(const std::string&)>& log);

}  // namespace aslt
