#pragma once
// The compact JSON text of a value, byte for byte what the library's own dump writes (no indent, UTF-8 as is,
// invalid UTF-8 replaced), in a fraction of its time: the mod list a scan replies is megabytes of text made on
// the main thread.
#include <string>

#include "util/json.h"

namespace aslt {

// Appends the text of the value to out.
void append_json_compact(const json& value, std::string& out);
void append_json_compact(const ojson& value, std::string& out);

}  // namespace aslt
