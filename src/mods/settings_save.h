#pragma once
// The game's settings.save, as far as we read and write it: the Workshop mod list under mod_settings.mod_list.
// Every other key and value is kept as it stands; objects are held as sorted maps, so keys come out sorted.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "util/json.h"
#include "util/result.h"

namespace aslt {

// A larger settings.save is unreadable: it is neither read whole nor replaced.
inline constexpr uint64_t kSettingsSaveSizeLimit = uint64_t{64} << 20;

// Source number of the mod-list entries that stand for Workshop items.
inline constexpr int kWorkshopSource = 2;

// The game's settings.save in the game's data folder; nothing when that folder is unknown.
std::optional<std::filesystem::path> game_settings_save_path(const std::string& game_path);

struct GameSettingsSave {
  enum class State { Missing, Unreadable, Read };
  State state = State::Missing;
  json value;  // the parsed file when Read

  // Parses the file's text exactly as read (a byte-order mark makes it unreadable).
  static GameSettingsSave from_text(std::string_view text);
  static GameSettingsSave read(const std::filesystem::path& path);
};

// Whether the game loads the Workshop item with this manifest id: the first mod-list entry with that text id and
// source 2 decides by its is_enabled (anything but a boolean counts as true); without one the item is enabled.
bool workshop_item_enabled(const json& settings, const std::string& id);
// The same from the file; a missing or unreadable file means enabled.
bool workshop_item_enabled_at(const std::optional<std::filesystem::path>& settings_save, const std::string& id);

// Sets the item's state in the mod list (its first source-2 entry, or a new one appended). Starting from a missing
// file's empty object it adds schema_version 4 and an empty mod_settings.mod_list. False when the value cannot
// take the change (it is no object, or mod_settings is neither an object nor null) and must be left as it is.
bool set_workshop_item_enabled(json& settings, const std::string& id, bool enabled);

// Whether an entry of mod_settings.mod_list or modFiles stands for the Workshop item with this manifest id: an
// object whose id is that text and whose source is the integer 2.
bool is_workshop_entry(const json& entry, const std::string& id);

// Whether uninstalling the Workshop item with this manifest id keeps the modFiles entry: every entry but the item's
// own (an item without an id has none).
bool keep_mod_files_entry(const std::optional<std::string>& mod_id, const json& entry);

// Drops the item's entries from the top-level modFiles array, keeping the others in order. False when the value
// holds no such array: there is nothing to write back then.
bool remove_workshop_mod_files(json& settings, const std::optional<std::string>& mod_id);

// The file's text as we write it: two-space indent, sorted keys, no trailing newline.
std::string settings_save_text(const json& settings);

}  // namespace aslt
