#pragma once
// Turns the text/uri-list of a drop into file-system paths.
#include <string>
#include <vector>

namespace aslt {

// file:// URIs become paths; other schemes, comments and malformed lines are skipped.
std::vector<std::string> paths_from_uri_list(const std::vector<std::string>& uris);

}  // namespace aslt
