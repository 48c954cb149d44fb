/*
 * Moves legacy Nexus binding sidecars to their current names across the game's mods folders and
 * reports counts as JSON for the page. migrate_legacy_sidecars walks each folder's sorted listing
 * and works out a legacy and current path for each entry. It hands each pair to
 * migrate_sidecar_file, whose outcome adds to one counter or to the error list. The command at the
 * end runs this for the stored game path.
 */
#include "nexus/sidecar_migration.h"

#include "mods/folders.h"
#include "nexus/binding.h"
#include "util/files.h"
#include "util/text.h"

namespace aslt {

ojson migration_result_json(const NexusSidecarMigrationResult& result) {
  ojson out = ojson::object();
  out["migrated"] = result.migrated;
  out["removedLegacy"] = result.removed_legacy;
  out["failed"] = result.failed;
  out["errors"] = result.errors;
  return out;
}

// Returns both flags false when no legacy file is there, so the caller counts nothing for it.
// symlink_status is used so that a link whose target is gone still counts as a present legacy
// file.
Result<SidecarMigration> migrate_sidecar_file(const fs::path& legacy, const fs::path& current) {
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(legacy, ec))) return SidecarMigration{};
  // The current sidecar is checked before the legacy one is parsed. When it already holds a valid
  // binding, the legacy file is only deleted, even one that would not parse.
  if (read_binding_file(current)) {
    if (Status removed = remove_file_if_exists(legacy); !removed) return removed;
    return SidecarMigration{false, true};
  }
  std::optional<NexusBindingFile> binding = read_binding_file(legacy);
  if (!binding) return make_error("无法解析 sidecar: " + path_text(legacy));
  // The legacy file is deleted only after the write succeeds, so a failed write leaves the binding
  // where it was.
  if (Status written = write_binding_file(current, *binding); !written) return written;
  if (Status removed = remove_file_if_exists(legacy); !removed) return removed;
  return SidecarMigration{true, false};
}

NexusSidecarMigrationResult migrate_legacy_sidecars(const std::string& game_path) {
  NexusSidecarMigrationResult result;
  const fs::path folders[] = {mods_dir(game_path), mods_disabled_dir(game_path), legacy_disabled_dir(game_path)};
  for (const fs::path& folder : folders) {
    // A folder that does not exist is passed over and counts as no failure. One that exists but
    // cannot be listed adds one to failed, and the loop moves on to the next folder.
    if (!path_exists(folder)) continue;
    Result<std::vector<DirEntry>> listed = try_list_dir_sorted(folder);
    if (!listed) {
      ++result.failed;
      result.errors.push_back(fill("读取目录失败 {}: {}", {path_text(folder), listed.error()}));
      continue;
    }
    for (const DirEntry& e : *listed) {
      fs::path legacy, current;
      std::error_code ec;
      if (fs::is_directory(e.path, ec)) {  // a linked mod folder is a mod folder too
        legacy = legacy_sidecar_path(e.path, e.name, true);
        current = nexus_sidecar_path(e.path, e.name, true);
      } else if (ascii_lower(e.name).ends_with(".nexus.json")) {
        // Drops the 11 characters of ".nexus.json". The test is case-insensitive, so
        // "Foo.NEXUS.JSON" gives the stem "Foo", and the current sidecar for that file mod goes in
        // the same folder.
        std::string stem = e.name.substr(0, e.name.size() - 11);
        legacy = e.path;
        current = nexus_sidecar_path(folder, stem, false);
      } else {
        continue;
      }
      Result<SidecarMigration> moved = migrate_sidecar_file(legacy, current);
      if (!moved) {
        ++result.failed;
        result.errors.push_back(path_text(legacy) + ": " + moved.error());
      } else if (moved->migrated) {
        ++result.migrated;
      } else if (moved->removed) {
        ++result.removed_legacy;
      }
    }
  }
  return result;
}

std::vector<Command> sidecar_migration_commands() {
  CommandBody migrate = [](CommandContext& ctx, const Args&) {
    std::optional<std::string> game = ctx.state->game_path_copy();
    if (!game) return Reply::reject_text("Game path not set");
    return Reply::ok(migration_result_json(migrate_legacy_sidecars(*game)));
  };
  return {{"mods_migrate_legacy_nexus_sidecars", CommandKind::Sync, {{"", ArgKind::State}}, migrate}};
}

}  // namespace aslt
