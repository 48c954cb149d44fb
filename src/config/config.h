#pragma once
// The settings file config.json in the program's data folder, and the Nexus Mods API key in the credential store.
// The file is read fresh on every use; it is written whole and atomically. Every load-change-save goes through
// update_config, which holds one process-wide lock, so that two writers never interleave (the last one wins).
// Loading never waits for the credential store (the program keeps the key in memory, platform/session_key_store.h);
// only set_api_key, move_legacy_key and load_config_waiting may wait for it, and they run off the main thread.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/credential_store.h"
#include "util/json.h"
#include "util/result.h"

namespace aslt {

inline constexpr const char* kDefaultNexusDomain = "ashenlattice";

struct Config {
  std::optional<std::string> game_path;                         // "gamePath"
  std::optional<std::string> nexus_api_key;                     // from the credential store (or an older file)
  std::optional<std::string> nexus_game_domain;                 // "nexusGameDomain"; always passes the domain rule
  std::optional<std::string> language;                          // "language"
  std::optional<uint8_t> nexus_max_concurrent_downloads;        // "nexusMaxConcurrentDownloads"

  // The "nexusApiKey" an older version wrote into config.json. It is written back with the file until the
  // credential store holds a key (move_legacy_key puts it there).
  std::optional<std::string> legacy_api_key;
  // What the credential store answered when the record was loaded. Unless it is Found or None, the store's key is
  // unknown (locked, failing or not read yet): nexus_api_key is then a legacy key standing in for a failing store,
  // or nothing.
  StoredKey::State key_state = StoredKey::State::None;
  std::string key_error;  // the store's text for Locked and Failed
};

// <app_data_dir>/config.json.
std::filesystem::path config_path();

// The game folder config.json names, read without the credential store.
std::optional<std::string> stored_game_path();

// The file's settings, with the API key the store holds as far as it is known without waiting (the store's key
// wins over a key in the file). Never fails: a missing, unreadable or invalid file gives every default.
Config load_config(CredentialStore& store);
// The same with the key read from the store, waiting for it (an unlock prompt): only off the main thread.
Config load_config_waiting(CredentialStore& store);

// Writes config.json: the settings, and a legacy key while the store holds none. A file that cannot be written is
// not reported: the change stays in effect for this run.
void save_config(const Config& config);

// Loads, applies the change and saves, under the process-wide settings lock; never touches the credential store.
// The lock may be taken while the game_path lock of AppState is held, never the other way round. A file that is
// there but cannot be read as settings is kept first (keep_damaged_config); when it cannot be kept, nothing is
// written and the change is lost.
void update_config(CredentialStore& store, const std::function<void(Config&)>& change);

// A config.json that is there but cannot be read as settings (damaged, too large, unreadable) is kept beside it as
// config.json.damaged-<time> before anything writes over it: once per damage, never over another file. The copy
// made by this call, so that the player can be told once; nothing when the file is missing or valid, its damage is
// kept already, or it could not be kept.
std::optional<std::filesystem::path> keep_damaged_config();

// Stores the key in the credential store (nothing: removes it there), then rewrites config.json without any legacy
// key. The store's refusal is the result, and then nothing changes. Waits for the store: off the main thread.
Status set_api_key(CredentialStore& store, const std::optional<std::string>& key);

// Moves a legacy key from config.json into a store that holds none, and out of the file once stored. Waits for the
// store: the program runs it once, after the store's first read.
Status move_legacy_key(CredentialStore& store);

// Why the key cannot be used although one may be stored: the store is locked, or failed with no legacy key to
// stand in. Nothing when the key (or its absence) is known.
std::optional<std::string> key_store_problem(const Config& config);

// The file's settings as parsed by the validity rule (without the credential store); nothing when the text is
// invalid. A domain that breaks the domain rule counts as unset.
std::optional<Config> parse_config_text(std::string_view text);

// The file's text: gamePath (or null), then the legacy key, nexusGameDomain, language and
// nexusMaxConcurrentDownloads, each when set.
std::string config_file_text(const Config& config);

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
// A key that may be stored but cannot be read now (the store is locked, failing with no legacy key to stand in, or
// not read yet) shows as set, previewed "********": it is never reported as no key. The commands that use the key
// say why it cannot be read (key_store_problem).
NexusConfigInfo nexus_config_info(const Config& config);
ojson to_json(const NexusConfigInfo& info);

}  // namespace aslt
