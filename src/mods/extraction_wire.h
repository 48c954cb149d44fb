#pragma once
// An extraction's outcome as bytes, to carry it out of the copy of the process that ran the extraction.
#include <optional>
#include <string>
#include <string_view>

#include "mods/archive_io.h"
#include "util/result.h"

namespace aslt {

std::string encode_extraction(const Result<ExtractedTree>& outcome);
// Nothing when the bytes are not a whole encoded outcome.
std::optional<Result<ExtractedTree>> decode_extraction(std::string_view bytes);

}  // namespace aslt
