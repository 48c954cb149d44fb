#pragma once
// Folder helpers shared by the installers and the update flows: lifting a mod out of the wrapper folders an
// archive put around it, recursive copies, a move that survives a change of file system, and the folder-name
// cleaner.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "util/json.h"
#include "util/result.h"

namespace aslt {

namespace fs = std::filesystem;

// Keeps ASCII letters, digits, "-", "." and "_", turns Unicode white space into "_" and drops everything else;
// "imported_mod" when nothing is left.
std::string sanitize_folder_name(std::string_view text);

// True when a regular file directly inside the folder is a mod manifest: a ".json" name (ASCII case-insensitive)
// that is not a ".nexus.json" sidecar, holding an object with text `id` and `name`.
bool dir_has_manifest(const fs::path& folder);

// The first folder below `folder` that holds a manifest, searching all children before any grandchild and going
// no deeper than six levels below the folder searched at depth 0.
std::optional<fs::path> find_nested_mod_dir(const fs::path& folder, uint32_t depth);

// When `wrapper` holds no manifest itself but a mod folder sits somewhere below it, moves that mod folder up into
// the wrapper's parent (under its own name, or the first free "<name>-N"), taking the wrapper's loose files along.
// The wrapper is deleted only when nothing of it that remains holds another mod.
Status unwrap_nested_folder(const fs::path& wrapper);

// Merges the source tree into the destination, replacing same-named files; errors as text. Links and special
// files in the source are skipped, and no link in the destination is ever followed.
Status copy_dir_recursive(const fs::path& source, const fs::path& destination);

// The same merge, but renaming what it can instead of copying it: the source is emptied (of what could be moved)
// and left for the caller to delete. For trees that are thrown away afterwards, such as an extraction folder.
Status move_dir_contents(const fs::path& source, const fs::path& destination);

// The same copy, except that a destination folder that cannot be created is an error too.
Status copy_tree(const fs::path& source, const fs::path& destination);

// Copies one regular file to a path, replacing a file there; a link in its place is not followed.
Status copy_file_to(const fs::path& source, const fs::path& destination);

// Renames; only when the two paths lie on different file systems, copies and deletes the source instead. Errors
// are the system's texts.
Status move_path_with_fallback(const fs::path& source, const fs::path& destination);

// A manifest is a few kilobytes; a ".json" file larger than this is data and is never read whole to find out.
inline constexpr uint64_t kManifestSizeLimit = 16 * 1024 * 1024;

// read_json_file of a file that may be a manifest; nothing for a file larger than kManifestSizeLimit.
std::optional<json> read_manifest_json(const fs::path& path);

// A JSON value that names a mod: an object whose `id` and `name` are both texts.
bool is_manifest_value(const json& value);

}  // namespace aslt
