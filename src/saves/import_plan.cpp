/*
 * Maps entry names of a save archive to places in the slot: import_prefix picks one top component
 * to strip from every name, import_destination strips it and splits the rest into checked
 * components, and is_saves_file tests whether a result lies under "saves".
 */
#include "saves/import_plan.h"

#include <algorithm>

#include "util/safe_write.h"

namespace aslt {

std::string import_prefix(const std::vector<std::string>& names) {
  std::vector<std::string_view> firsts;
  for (const std::string& name : names) {
    // A name without "/" gives npos, and substr then keeps the whole name as its first component.
    std::string_view first = std::string_view(name).substr(0, name.find('/'));
    if (std::find(firsts.begin(), firsts.end(), first) == firsts.end()) firsts.push_back(first);
  }
  for (std::string_view first : firsts)
    if (first.starts_with("profile")) return std::string(first);
  for (std::string_view first : firsts)
    if (first != "saves" && first != "replays") return std::string(first);
  return "";
}

std::optional<std::vector<std::string>> import_destination(std::string_view name, std::string_view prefix) {
  if (name.empty() || name.ends_with('/') || name == kExportMetaName) return std::nullopt;
  std::string_view rest = name;
  // Stripped only when "/" follows: with prefix "profile1", "profile1/saves/a" becomes "saves/a",
  // while "profile10/x" stays whole.
  if (!prefix.empty() && rest.size() > prefix.size() && rest.starts_with(prefix) && rest[prefix.size()] == '/')
    rest.remove_prefix(prefix.size() + 1);
  std::optional<std::vector<std::string>> parts = safe_entry_parts(rest);
  if (!parts || parts->empty()) return std::nullopt;
  return parts;
}

bool is_saves_file(const std::vector<std::string>& destination) {
  return destination.size() >= 2 && destination.front() == "saves";
}

}  // namespace aslt
