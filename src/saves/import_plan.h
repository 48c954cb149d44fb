#pragma once
// Where the entries of an imported save archive go inside the slot, decided from the entry names alone.
//
// Archives exported from a slot name everything "<slot>/...". The prefix taken off every name is the first top
// component that begins with "profile", else the first one that is not "saves" or "replays" (those are folders of
// the slot itself), else none.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace aslt {

inline constexpr std::string_view kExportMetaName = "_meta.json";

// The prefix of names (already with "\" as "/") in archive order.
std::string import_prefix(const std::vector<std::string>& names);

// The path inside the slot that a file entry goes to: the prefix and its "/" taken off, split into components;
// nothing for a folder entry, "_meta.json", or a name that would leave the slot (absolute, a drive, "..").
std::optional<std::vector<std::string>> import_destination(std::string_view name, std::string_view prefix);

// Whether a destination is a file of the slot's saves folder, which a save archive must hold.
bool is_saves_file(const std::vector<std::string>& destination);

}  // namespace aslt
