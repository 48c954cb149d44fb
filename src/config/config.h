#pragma once
// The settings file config.json in the program's data folder, and the Nexus Mods API key in the credential store.
// The file is read fresh on every use; it is written whole and atomically. Every load-change-save goes through
// update_config, which holds one process-wide lock, so that two writers never interleave (the last one wins).
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "util/json.h"
#include "util/result.h"

namespace aslt {

class CredentialStore;

inline constexpr const char* kDefaultNexusDomain = "ashenlattice";

struct Config {
  std::optional<std::string> game_path;                         // "gamePath"
  std::optional<std::string> nexus_api_key;                     // from the credential store (or an older file)
  std::optional<std::string> nexus_game_domain;                 // "nexusGameDomain"; always passes the domain rule
  std::optional<std::string> language;                          // "language"
  std::optional<uint8_t> nexus_max_concurrent_downloads;        // "nexusMaxConcurrentDownloads"

  // What load_config found, for save_config: the key it returned, whether that key came from config.json (an older
  // version wrote it there), and whether the credential store could not be read.
  std::optional<std::string> loaded_api_key;
  bool api_key_from_file = false;
  bool key_store_failed = false;
};

// <app_data_dir>/config.json.
std::filesystem::path config_path();

// The file's settings, with the API key applied (the store's key wins over a key in the file). Never fails: a
// missing, unreadable or invalid file gives every default.
Config load_config(CredentialStore& store);

// Writes the record: the key to the credential store (only when it differs from what load_config read; a key that
// came from the file is moved into the store), then config.json without the key (it stays in the file only while
// the store cannot take it). A changed key that the store refuses aborts the save and gives the store's message;
// every other failure is ignored.
Status save_config_checked(CredentialStore& store, const Config& config);
void save_config(CredentialStore& store, const Config& config);

// Loads, applies the change and saves, under the process-wide settings lock. The lock may be taken while the
// game_path lock of AppState is held, never the other way round. Gives save_config_checked's outcome.
Status update_config(CredentialStore& store, const std::function<void(Config&)>& change);

// The file's settings as parsed by the validity rule (without the credential store); nothing when the text is
// invalid. A domain that breaks the domain rule counts as unset.
std::optional<Config> parse_config_text(std::string_view text);

// The file's text: gamePath (or null), then nexusGameDomain, language and nexusMaxConcurrentDownloads when set;
// the key only when `with_key` (a key that the store could not take yet).
std::string config_file_text(const Config& config, bool with_key = false);

// The domain rule: one or more ASCII letters, digits, "-" or "_".
bool is_domain_char(char32_t c);
bool is_valid_domain(std::string_view domain);

// The texts a key or a domain that breaks its rule is refused with (trimmed values; empty ones pass, they unset
// the setting); nothing when it is fine.
std::optional<std::string> nexus_key_problem(const std::string& trimmed_key);
std::optional<std::string> nexus_domain_problem(const std::string& trimmed_domain);

// The game domain for requests: nexusGameDomain when set, else "ashenlattice".
std::string effective_nexus_domain(const Config& config);

// The download limit: 2 when unset, 0 counts as 1, above 8 as 8.
unsigned effective_max_downloads(const Config& config);

// Reply of config_get_nexus.
struct NexusConfigInfo {
  bool has_key = false;
  std::optional<std::string> key_preview;
  std::string domain;
  unsigned max_concurrent_downloads = 2;
};

// "********" for 8 characters or fewer, else the first four, "…" and the last four.
std::string key_preview(std::string_view key);
NexusConfigInfo nexus_config_info(const Config& config);
ojson to_json(const NexusConfigInfo& info);

}  // namespace aslt
