/*
 * Recognises RAR volume names and plans how a list of dropped paths installs, so that a
 * multi-volume set installs once, from its first volume. plan_path_installs parses each path that
 * is_file accepts and remembers the first volumes already planned, keyed by normalised path.
 */
#include "mods/rar_volumes.h"

#include <set>

#include "util/text.h"

namespace aslt {

namespace {

bool all_digits(std::string_view s) {
  return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
}

}  // namespace

std::optional<RarVolumeName> parse_rar_volume_name(std::string_view name) {
  std::string lower = ascii_lower(std::string(name));
  if (lower.ends_with(".rar")) {
    std::string_view stem = name.substr(0, name.size() - 4);
    auto dot = stem.rfind('.');
    std::string_view part = dot == std::string_view::npos ? std::string_view() : stem.substr(dot + 1);
    // Example: "Mod.part03.rar" gives stem "Mod.part03", part "part03" and digits "03"; the cap of
    // six digits keeps stoul within range.
    std::string_view digits = part.size() > 4 ? part.substr(4) : std::string_view();
    if (dot != std::string_view::npos && dot > 0 && ascii_lower(std::string(part.substr(0, 4))) == "part" &&
        all_digits(digits) && digits.size() <= 6) {
      unsigned number = static_cast<unsigned>(std::stoul(std::string(digits)));
      if (number == 0) return std::nullopt;
      // The first volume keeps the width of the number: "03" gives "01", so the first is
      // "Mod.part01.rar", in the given name's case.
      std::string one = std::string(digits.size() - 1, '0') + "1";
      std::string first = std::string(stem.substr(0, dot + 5)) + one + std::string(name.substr(name.size() - 4));
      return RarVolumeName{number, first, std::string(stem.substr(0, dot)), true};
    }
    if (stem.empty()) return std::nullopt;
    return RarVolumeName{1, std::string(name), std::string(stem), false};
  }
  // "<base>.r00" is the second volume, "<base>.r01" the third, ...
  if (name.size() > 4 && name[name.size() - 4] == '.' &&
      (name[name.size() - 3] == 'r' || name[name.size() - 3] == 'R') && all_digits(name.substr(name.size() - 2))) {
    std::string_view base = name.substr(0, name.size() - 4);
    // The two digits count from 0 for the second volume: "Mod.r00" is 2 and "Mod.r05" is 7. The
    // first volume is "Mod.rar", upper case when the r was.
    unsigned number = static_cast<unsigned>(std::stoul(std::string(name.substr(name.size() - 2)))) + 2;
    std::string extension = name[name.size() - 3] == 'R' ? ".RAR" : ".rar";
    return RarVolumeName{number, std::string(base) + extension, std::string(base), false};
  }
  return std::nullopt;
}

std::vector<PathInstall> plan_path_installs(const std::vector<std::string>& paths,
                                            const std::function<bool(const fs::path&)>& is_file) {
  std::vector<PathInstall> plan;
  std::set<std::string> sets;  // the first volumes installed, as normalised paths
  for (const std::string& text : paths) {
    fs::path path(text);
    std::optional<RarVolumeName> volume =
        is_file(path) ? parse_rar_volume_name(path.filename().string()) : std::nullopt;
    if (!volume) {
      plan.push_back({text, false});
      continue;
    }
    fs::path first = path.parent_path() / volume->first;
    // Normalised so that the same first volume, reached through different spellings of its folder,
    // counts as one set.
    std::string key = first.lexically_normal().string();
    if (sets.count(key)) {
      plan.push_back({text, true});
    } else if (volume->number == 1) {
      sets.insert(key);
      plan.push_back({text, false});
    } else if (is_file(first)) {
      sets.insert(key);
      plan.push_back({first.string(), false});
    } else {
      plan.push_back({text, false});
    }
  }
  return plan;
}

}  // namespace aslt
