#pragma once
// Mod folders as the installers and the update flows find them: lifting a mod out of the wrapper folders an
// archive put around it, telling a manifest, and the folder-name cleaner. The link-safe copies and moves are in
// util/tree_copy.h.
#include <cstdint>
#include <filesystem>
#include <functional>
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
// A name that exists in `also_taken` (the mods folder, when the wrapper lies in an installation's stage) is not
// free either. The wrapper is deleted only when nothing of it that remains holds another mod; when that deletion
// fails, so does the call ("移除外层文件夹失败: <error>"), the mod having moved.
Status unwrap_nested_folder(const fs::path& wrapper, const fs::path& also_taken = {});

// The move of unwrap_nested_folder for a mod folder `inner` chosen by the caller, somewhere below `wrapper`.
Status lift_nested_folder(const fs::path& wrapper, const fs::path& inner, const fs::path& also_taken = {});

// Where a lifting that gives the mod its wrapper's own name keeps the wrapper meanwhile, beside it.
inline constexpr const char* kUnwrapAsidePrefix = ".asltmm-unwrap-";
inline constexpr const char* kWrapperLeftText = "移除外层文件夹失败: {}";

// What a start does with such a folder that an earlier run left: a wrapper whose name is still free goes back to
// it (the lifting is undone), anything else is deleted.
void recover_unwrap_aside(const fs::path& aside, const std::function<void(const std::string&)>& log);

// A manifest is a few kilobytes; a ".json" file larger than this is data and is never read whole to find out.
inline constexpr uint64_t kManifestSizeLimit = 16 * 1024 * 1024;

// read_json_file of a file that may be a manifest; nothing for a file larger than kManifestSizeLimit.
std::optional<json> read_manifest_json(const fs::path& path);

// A JSON value that names a mod: an object whose `id` and `name` are both texts.
bool is_manifest_value(const json& value);

}  // namespace aslt
