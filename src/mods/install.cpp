#include "mods/install.h"

#include <set>

#include "mods/archive_io.h"
#include "mods/folder_ops.h"
#include "mods/install_plan.h"
#include "mods/install_stage.h"
#include "mods/manifest.h"
#include "util/files.h"
#include "util/temp_dir.h"
#include "util/test_stops.h"
#include "util/text.h"
#include "util/tree_copy.h"

namespace aslt {

namespace {

// The part of the file name after its last ".", lower-cased; empty without one.
std::string archive_extension(const fs::path& archive) {
  std::string name = path_text(archive.filename());
  auto dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : ascii_lower(name.substr(dot + 1));
}

}  // namespace

std::set<std::string> mods_entry_names(const fs::path& mods) {
  std::set<std::string> names;
  for (const auto& e : list_dir_sorted(mods)) names.insert(e.name);
  return names;
}

Status stage_archive(const fs::path& archive, InstallStage& stage, std::set<std::string>& before) {
  before = mods_entry_names(stage.mods());
  const fs::path tree = stage.tree();
  ModFolders mod_folders;
  if (auto st = extract_and_install_archive(archive, tree, mod_folders); !st) return st;
  // A wrapper that cannot be lifted stays as it was installed: the mod is in the mods folder either way. A folder
  // filled from one manifest's folder holds that manifest, and unwrapping leaves such a folder as it is; a folder
  // the mods folder has already is merged into, as it was before.
  for (const auto& e : list_dir_sorted(tree))
    if (e.is_dir && !mod_folders.count(e.name) && !before.count(e.name)) (void)unwrap_nested_folder(e.path, stage.mods());
  return {};
}

bool stage_holds_mod(const InstallStage& stage) {
  ModsFolder tree(stage.tree());
  for (size_t i = 0; i < tree.entries().size(); ++i)
    if (tree.entries()[i].name != "_disabled" && tree.read(i, true)) return true;
  return false;
}

Result<std::vector<std::string>> install_archive_into_mods(const fs::path& archive, const fs::path& mods) {
  Result<InstallStage> stage = InstallStage::create(mods);
  if (!stage) return stage;
  std::set<std::string> before;
  if (auto st = stage_archive(archive, *stage, before); !st) return st;
  test_stop_point("install-staged");
  if (auto st = stage->merge(); !st) return st;
  return names_made(mods, before);
}

std::vector<std::string> names_made(const fs::path& mods, const std::set<std::string>& before) {
  std::vector<std::string> made;
  for (const auto& name : mods_entry_names(mods))
    if (!before.count(name) && !is_temporary_name(name)) made.push_back(path_text(name));
  return made;
}

Status extract_and_install_archive(const fs::path& archive, const fs::path& mods) {
  Result<InstallStage> stage = InstallStage::create(mods);
  if (!stage) return stage;
  ModFolders ignored;
  if (auto st = extract_and_install_archive(archive, stage->tree(), ignored); !st) return st;
  return stage->merge();
}

Status extract_and_install_archive(const fs::path& archive, const fs::path& mods, ModFolders& mod_folders) {
  std::string ext = archive_extension(archive);
  if (ext == "rar" || ext == "7z") return install_through_temp(archive, mods, ext == "rar", mod_folders);
  if (ext == "zip") return install_zip(archive, mods, mod_folders);
  return make_error("不支持的格式: ." + ext + "\n\n仅支持 .zip / .rar / .7z 格式的压缩包。");
}

Status install_mod_folder(const fs::path& folder, const fs::path& mods) {
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return make_error("不是有效的文件夹: " + path_text(folder));
  fs::path source = fs::weakly_canonical(folder, ec);
  fs::path mods_real = fs::weakly_canonical(mods, ec);
  // Copying the mods folder, or a folder around it, into the mods folder would copy it into itself.
  if (!source.empty() && !mods_real.empty() && is_within(source, mods_real))
    return make_error("不能安装包含 MOD 目录的文件夹: " + path_text(folder));
  // The folder's own name as given (a link keeps its name); "." and ".." name the folder they stand for.
  fs::path given = folder.lexically_normal();
  if (given.filename().empty()) given = given.parent_path();
  std::string name = path_text(given.filename());
  if (!is_safe_component(name)) name = path_text(source.filename());
  if (!is_safe_component(name)) name = "unknown_mod";
  return copy_dir_recursive(folder, mods / name);
}

}  // namespace aslt
