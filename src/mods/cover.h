#pragma once
// A mod's cover picture: an image file beside the mod's own files (cover.<ext> in a folder mod, <stem>.cover.<ext>
// beside a single-file mod), so it moves, is backed up and is deleted with the mod. The scan hands it to the page
// inline as a data URL.
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "mods/mod_info.h"
#include "mods/scan.h"
#include "mods/toggle.h"
#include "util/result.h"

namespace aslt {

class Dialogs;

// The cover's extensions in order of preference: a mod shows the first that exists.
inline constexpr std::array<std::string_view, 5> kCoverExtensions{"png", "jpg", "jpeg", "webp", "gif"};

// Covers larger than this are never shown, and never set.
inline constexpr uint64_t kMaxCoverBytes = 8 * 1024 * 1024;

// The media type of a lower-case cover extension; nothing for any other extension.
std::optional<std::string_view> cover_media_type(std::string_view extension);

// "data:<type>;base64,<bytes in standard Base64, padded>".
std::string cover_data_url(std::string_view media_type, std::string_view bytes);

// Where a mod's cover lives: <folder>/<base>.<ext>.
struct CoverLocation {
  std::filesystem::path folder;
  std::string base;
};

// The folder the page's mod lies in, searched as the toggle does ("找不到 MOD 文件夹: <folderName>" or
// "找不到 MOD 文件" when it is in none of the mods folders). A Workshop item's folder is Steam's, so it has none.
Result<CoverLocation> cover_location(const std::string& game_path, const ToggleModInfo& info);

// The scan step: sets the record's coverImage from the first cover file that exists in the record's folder, when
// that is a regular file of at most 8 MiB that can be read.
void attach_cover(ModInfo& mod);

// Makes the picked image the cover: refused before anything changes when its extension is not one of the five
// ("不支持的图片格式") or it is larger than 8 MiB ("图片超过 8 MiB"). The copy is written beside the cover under a
// temporary name and renamed into place before the other covers are deleted, so a failed copy ("复制图片失败: ...")
// leaves the old cover, and picking the current cover keeps it.
Status set_cover_from(const CoverLocation& where, const std::filesystem::path& picked);

// Deletes every cover of the mod, in the order of preference; the first failure stops ("删除头图失败: ...").
Status clear_cover(const CoverLocation& where);

// mods_set_cover after the game path: the location, the dialog ("选择头图", one filter "Images"; dismissed:
// "Cancelled"), the copy, and the fresh list scanned with the steps.
ModResult set_mod_cover(const std::string& game_path, const ToggleModInfo& info, Dialogs* dialogs,
                        const ScanSteps& steps);
// mods_clear_cover after the game path.
ModResult clear_mod_cover(const std::string& game_path, const ToggleModInfo& info, const ScanSteps& steps);

}  // namespace aslt
