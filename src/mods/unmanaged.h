#pragma once
// Entries of the mods folders that the scan does not take for mods, each with the one repair proposed for it: a mod
// wrapped in an extra folder ("flatten"), a folder without a manifest ("generate_stub"), a JSON file that lacks its
// text `id` or `name` ("patch_manifest"), and a Nexus sidecar whose mod is gone ("delete_orphan").
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "util/json.h"
#include "util/result.h"

namespace aslt {

namespace fs = std::filesystem;

struct UnmanagedEntry {
  std::string name;  // the entry's name (lossy text)
  std::string path;  // its full path (lossy text)
  bool enabled = false;    // in mods (true) or mods_disabled (false)
  bool is_folder = false;
  std::string reason;
  std::string action;  // "flatten", "generate_stub", "patch_manifest" or "delete_orphan"
  std::optional<std::string> target;  // the path the repair works on
  std::optional<std::string> hint;

  bool operator==(const UnmanagedEntry&) const = default;
};

// The record as the page reads it (snake_case keys; target and hint left out when none).
ojson unmanaged_entry_json(const UnmanagedEntry& entry);
ojson unmanaged_list_json(const std::vector<UnmanagedEntry>& entries);

// Reads the record the page sends back; the error is the JSON reader's description.
Result<UnmanagedEntry> parse_unmanaged_entry(const json& value);

// The first manifest below `folder`, at most four folder levels down: in each folder its ".json" files (any case) in
// listing order, then its subfolders depth first. A manifest holds an object with text `id` and `name`; a file over
// the manifest size bound is not read. Links are not followed.
std::optional<std::pair<fs::path, json>> find_manifest_recursive(const fs::path& folder, unsigned depth);

// Appends the unrecognised entries of one mods folder, in listing order. Never fails: what cannot be read is left
// out. Names beginning with "." are skipped, in the mods folder (enabled) also "_disabled" and "mods_disabled";
// links are skipped too, since no repair may act through one, and so are the companions of a single-file mod.
void scan_unmanaged_entries(const fs::path& folder, bool enabled, std::vector<UnmanagedEntry>& out);

// The entry `name` of `folder` classified as scan_unmanaged_entries would; nothing when it is not listed.
std::optional<UnmanagedEntry> classify_unmanaged_entry(const fs::path& folder, const std::string& name, bool enabled);

// The unrecognised entries of the game's mods folder, then of mods_disabled (made when missing).
std::vector<UnmanagedEntry> scan_unmanaged(const std::string& game_path);

}  // namespace aslt
