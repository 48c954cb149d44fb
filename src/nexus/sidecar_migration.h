#pragma once
// Moving legacy binding sidecars ("nexus.json" inside a folder mod, "<stem>.nexus.json" beside a single-file mod,
// names the game takes for manifests) to their current names in every mods folder at once.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "lib/command.h"
#include "util/json.h"
#include "util/result.h"

namespace aslt {

namespace fs = std::filesystem;

struct NexusSidecarMigrationResult {
  uint64_t migrated = 0;        // rewritten under the current name, then deleted
  uint64_t removed_legacy = 0;  // deleted because a valid current sidecar was there
  uint64_t failed = 0;          // sidecars that failed, plus folders that could not be listed
  std::vector<std::string> errors;  // one per failure, in the order met
};

ojson migration_result_json(const NexusSidecarMigrationResult& result);

struct SidecarMigration {
  bool migrated = false;
  bool removed = false;
};

// Moves one legacy sidecar to the current path. A valid current sidecar wins and the legacy one is deleted; a
// current file that is no valid binding is replaced by the legacy binding. A legacy file that is no valid binding
// fails with "无法解析 sidecar: <legacy path>" and stays; so does one whose binding could not be written.
Result<SidecarMigration> migrate_sidecar_file(const fs::path& legacy, const fs::path& current);

// Every legacy sidecar in <game>/mods, <game>/mods_disabled (made when missing) and <game>/mods/_disabled.
NexusSidecarMigrationResult migrate_legacy_sidecars(const std::string& game_path);

// mods_migrate_legacy_nexus_sidecars; rejects with "Game path not set" without a game path.
std::vector<Command> sidecar_migration_commands();

}  // namespace aslt
