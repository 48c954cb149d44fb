#pragma once
// The binding sidecar: a small JSON file beside a mod that links it to its page on Nexus Mods and caches the page
// data last fetched. It travels with the mod's files, so no central index is needed.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "nexus/records.h"
#include "util/json.h"
#include "util/result.h"

namespace aslt {

namespace fs = std::filesystem;

// The page data last fetched. Every field but fetched_at is left out of the file when unset.
struct NexusCacheFile {
  std::optional<std::string> name, version, author, picture_url, summary;
  std::optional<int64_t> endorsement_count, mod_downloads, updated_timestamp;
  std::string fetched_at;  // whole Unix seconds in decimal
  std::optional<uint64_t> latest_file_id;
  std::optional<std::string> latest_file_name, latest_version;
  std::optional<int64_t> latest_uploaded_timestamp;

  bool operator==(const NexusCacheFile&) const = default;
};

// The sidecar's content.
struct NexusBindingFile {
  std::string domain;
  uint64_t mod_id = 0;
  std::string bound_at;  // whole Unix seconds in decimal; empty when the file had none
  std::optional<NexusCacheFile> cache;
  std::optional<uint64_t> file_id;                  // set only once an update was installed from a link
  std::optional<std::string> installed_file_name;   // likewise

  bool operator==(const NexusBindingFile&) const = default;
};

// Sidecar names: ".asltmm.nexus" inside a folder mod, "<folderName>.nexus.meta" beside a single-file mod (`path`
// is the mod's folder, or the folder that holds a single-file mod). The legacy names end in ".json", which the game
// would take for manifests: "nexus.json" and "<folderName>.nexus.json".
fs::path nexus_sidecar_path(const fs::path& path, const std::string& folder_name, bool is_folder);
fs::path legacy_sidecar_path(const fs::path& path, const std::string& folder_name, bool is_folder);

// A sidecar is a few kilobytes; a larger file reads as no binding and is never read whole.
inline constexpr uint64_t kSidecarSizeLimit = uint64_t{1} << 20;

// The page data comes from outside: its texts are cut to lengths no real page comes near, so that a sidecar stays
// far below the reader's limit whatever a reply holds. A picture address that long is dropped, not cut (a cut
// address names another file).
inline constexpr size_t kPageTextChars = 512;  // name, author, version, file name
inline constexpr size_t kSummaryChars = 4096;
inline constexpr size_t kPictureUrlBytes = 2048;

// The strict reader: one leading byte-order mark dropped; the object form or the array form (values in key
// order); a known key twice, a wrong type, or a missing domain or modId fails. Unknown keys are skipped.
std::optional<NexusBindingFile> parse_binding_file(std::string_view text);
// Nothing when the file is missing, unreadable, larger than kSidecarSizeLimit or not a valid binding.
std::optional<NexusBindingFile> read_binding_file(const fs::path& path);

// Creates the parent folders, then replaces the file atomically with the pretty-printed binding. A binding whose
// file would be larger than kSidecarSizeLimit is refused and the file on disk stays as it was: the reader would
// take that file for no binding.
Status write_binding_file(const fs::path& path, const NexusBindingFile& binding);

// Nothing happens when the path does not exist; otherwise the deletion's error, if any.
Status remove_file_if_exists(const fs::path& path);

// The cache from a mod-info reply and the latest main file, texts cut as above; fetched_at is the current time.
NexusCacheFile build_nexus_cache(const NexusModInfo& info, const std::optional<NexusFileInfo>& latest);

// The current time as whole Unix seconds in decimal; "0" before 1970.
std::string unix_secs_string();

// True when the installed file id differs from the latest one, or else when the trimmed versions differ.
bool is_update_available(const std::optional<std::string>& local_version, const NexusBindingFile& binding);

// The sidecar's JSON (keys in file order, unset values left out).
ojson binding_file_json(const NexusBindingFile& binding);
ojson cache_file_json(const NexusCacheFile& cache);
// The `binding` key of a reply: null or the sidecar's JSON.
ojson write_binding_field(const std::optional<NexusBindingFile>& binding);

// The mod's page on the Nexus Mods site.
std::string nexus_page_url(const std::string& domain, uint64_t mod_id);

// The `nexus` value of a mod record: the sidecar's keys, then updateAvailable and pageUrl.
ojson nexus_binding_json(const NexusBindingFile& binding, const std::optional<std::string>& local_version);

// The binding of a scanned mod: its current sidecar, else its legacy sidecar, which is moved to the current name
// on the way (the legacy file is deleted only once the current one was written). Failures are not reported.
std::optional<NexusBindingFile> read_mod_binding(const fs::path& path, const std::string& folder_name, bool is_folder);

// The `nexus` value of a scanned mod (read_mod_binding, then nexus_binding_json with the manifest's version), or
// nothing when the mod has no readable binding.
std::optional<ojson> scan_nexus_binding(const fs::path& path, const std::string& folder_name, bool is_folder,
                                        const std::optional<std::string>& version);

}  // namespace aslt
