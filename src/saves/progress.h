#pragma once
// The summary the Saves page shows of a slot, read from the game's progress.save.
//
// A save can come from anyone (shared saves), so its reading is bounded: the file is streamed through the parser
// without building the document, at most kMaxProgressBytes are read, nesting deeper than kMaxProgressDepth or a
// read that takes longer than its time budget gives no summary, and at most kMaxCharacterRecords records are kept
// (the game has six characters; the rest of a longer list is still parsed, not kept).
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "saves/records.h"

namespace aslt {

inline constexpr size_t kMaxProgressBytes = size_t{64} << 20;
inline constexpr size_t kMaxProgressDepth = 64;
inline constexpr size_t kMaxCharacterRecords = 64;
inline constexpr std::chrono::milliseconds kProgressTimeBudget{2000};

struct ProgressLimits {
  size_t max_depth = kMaxProgressDepth;
  size_t max_characters = kMaxCharacterRecords;
  std::chrono::steady_clock::duration time_budget = kProgressTimeBudget;
};

// The display name of a character id: the game's six characters by their Chinese names, any other id by the text
// after its last "." (the whole id when it has none).
std::string character_name(std::string_view id);

// The summary of a progress.save's text (one leading byte-order mark is dropped); nothing when the text is no JSON
// (invalid UTF-8 included) or a limit is hit. A value that is no object gives zeros and no characters. Where a key
// occurs twice in an object, the last one counts.
std::optional<ProgressSummary> summarize_progress(std::string_view text, const ProgressLimits& limits = {});

// The same for a file: nothing when it is missing, no regular file, larger than kMaxProgressBytes or unreadable.
std::optional<ProgressSummary> read_progress_summary(const std::filesystem::path& path,
                                                     const ProgressLimits& limits = {});

}  // namespace aslt
