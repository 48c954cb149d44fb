#pragma once
// The MD5 digest that identifies one of a mod's files on Nexus Mods, and the choice of that file.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace aslt {

// The file to identify a mod by: the first listed name ending in ".dll" (letter case as written) that is a regular
// file, else the largest listed regular file (the first of equal sizes). Links are followed; folders, FIFOs and
// devices are passed over, since only a file's own bytes can be found on the site. Nothing when none qualifies.
std::optional<std::filesystem::path> choose_file_to_hash(const std::filesystem::path& mod_path,
                                                         const std::vector<std::string>& files);

// MD5 (RFC 1321) as 32 lower-case hexadecimal digits.
std::string md5_hex(std::string_view bytes);
// The same of a regular file, read in 64 KiB blocks and hashed as it is read; nothing when it cannot be opened or
// read, or is no regular file.
std::optional<std::string> file_md5_hex(const std::filesystem::path& path);

}  // namespace aslt
