#pragma once
// The summary the Saves page shows of a slot, read from the game's progress.save.
#include <string>
#include <string_view>

#include "saves/records.h"
#include "util/json.h"

namespace aslt {

// The display name of a character id: the game's six characters by their Chinese names, any other id by the text
// after its last "." (the whole id when it has none).
std::string character_name(std::string_view id);

// The summary of a parsed progress.save; a value that is no object gives zeros and no characters.
ProgressSummary progress_summary(const json& progress);

}  // namespace aslt
