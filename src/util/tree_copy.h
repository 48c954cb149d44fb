#pragma once
// Copying and moving folder trees without ever following a link: links, sockets, fifos and devices in the source
// are skipped, and every folder of the destination is opened with O_NOFOLLOW.
#include <filesystem>

#include "util/result.h"

namespace aslt {

namespace fs = std::filesystem;

// Merges the source tree into the destination, replacing same-named files; errors as text. Links and special
// files in the source are skipped, and no link in the destination is ever followed.
Status copy_dir_recursive(const fs::path& source, const fs::path& destination);

// The same copy, except that a destination folder that cannot be created is an error too.
Status copy_tree(const fs::path& source, const fs::path& destination);

// Copies one regular file to a path, replacing a file there; a link in its place is not followed.
Status copy_file_to(const fs::path& source, const fs::path& destination);

// Renames; only when the two paths lie on different file systems, copies and deletes the source instead: the copy
// is made under a temporary name beside the destination (".asltmm-move-XXXXXX") and renamed onto it once complete,
// so that, cut at any moment, whatever bears the destination's name is whole. A folder is never merged into
// something already at the destination, there as in a rename. Errors are the system's texts.
Status move_path_with_fallback(const fs::path& source, const fs::path& destination);

// The same with the rename call given (rename(2) in the form above), so that a move across file systems can be
// shown on one.
using RenameCall = int (*)(const char* from, const char* to);
Status move_path_with_fallback(const fs::path& source, const fs::path& destination, RenameCall rename_call);

}  // namespace aslt
