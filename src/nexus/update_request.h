#pragma once
// nexus_request_update: the bound copy's files page opened in the browser, with an update request left waiting for
// the nxm:// link the site sends back.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "lib/command.h"
#include "nexus/binding.h"

namespace aslt {

Command update_request_command();

// The files page of the bound mod, naming the cached latest file when there is one.
std::string files_page_url(const NexusBindingFile& binding);

// The program a BROWSER value names: a path as it is, else the first executable of that name on PATH.
std::optional<std::filesystem::path> browser_program(const std::string& browser, const std::string& path_variable);

}  // namespace aslt
