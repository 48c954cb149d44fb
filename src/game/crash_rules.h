#pragma once
// What a game log tells about the end of a run: known crash causes (a fixed table of text patterns), mods named by
// error lines, mods that finished loading, and manifest complaints that are harmless. Pure: text in, report out.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/json.h"

namespace aslt {

struct CrashPattern {
  std::string_view pattern;  // found anywhere in the log, regardless of letter case
  std::string_view reason;
  std::string_view detail;
};
// In order: the first row of a reason that matches decides it.
const std::array<CrashPattern, 12>& crash_patterns();

// The reason of the manifest row: it counts only for manifests of mods that did not load.
inline constexpr std::string_view kManifestReason = "MOD 清单格式错误";

struct CrashIssue {
  std::string reason;
  std::string detail;
  std::vector<std::string> mods;  // empty except for the manifest issue
};

struct InvolvedMod {
  std::string name;
  uint64_t error_count = 0;
  std::string sample;  // at most kSampleChars characters
};

inline constexpr size_t kSampleChars = 120;

struct CrashReport {
  std::vector<CrashIssue> issues;
  std::optional<std::string> log_file;  // the analysed file's name
  uint64_t error_count = 0;
  uint64_t warn_count = 0;
  std::vector<InvolvedMod> involved_mods;  // most errors first; equal counts in order of first appearance
  std::vector<std::string> loaded_mods;
  std::vector<std::string> notices;
};
ojson to_json(const CrashReport& r);

// The findings in a log's text; `log_file` is left unset.
CrashReport analyze_log_text(std::string_view text);

}  // namespace aslt
