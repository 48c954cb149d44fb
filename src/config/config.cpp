#include "config/config.h"

#include <cstdio>
#include <ctime>
#include <mutex>

#include "config/damaged_copy.h"
#include "config/paths.h"
#include "util/files.h"
#include "util/text.h"
#include "util/utf8.h"

namespace aslt {

namespace {

std::mutex& settings_lock() {
  static std::mutex m;
  return m;
}

// A settings file is a few hundred bytes; a larger file than this is not ours to read whole.
constexpr uint64_t kConfigSizeLimit = uint64_t{64} << 20;

constexpr const char* kKnownKeys[] = {"gamePath", "nexusApiKey", "nexusGameDomain", "language",
                                      "nexusMaxConcurrentDownloads"};

bool is_known_key(const std::string& key) {
  for (const char* k : kKnownKeys)
    if (key == k) return true;
  return false;
}

// A text field: absent or null gives unset; false when the value is of another type.
bool take_text(const json& obj, const char* key, std::optional<std::string>& out) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return true;
  if (!it->is_string()) return false;
  out = it->get<std::string>();
  return true;
}

}  // namespace

std::filesystem::path config_path() { return app_data_dir() / "config.json"; }

bool is_domain_char(char32_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

bool is_valid_domain(std::string_view domain) {
  if (domain.empty()) return false;
  for (char c : domain)
    if (!is_domain_char(static_cast<unsigned char>(c))) return false;
  return true;
}

std::optional<Config> parse_config_text(std::string_view text) {
  if (!is_valid_utf8(text)) return std::nullopt;
  // The parser itself would skip a byte-order mark; the file must not carry one.
  if (text.starts_with("\xEF\xBB\xBF")) return std::nullopt;
  bool duplicate = false;
  std::vector<std::string> seen;
  json::parser_callback_t watch = [&](int depth, json::parse_event_t event, json& parsed) {
    if (event == json::parse_event_t::key && depth == 1 && parsed.is_string()) {
      const std::string& key = parsed.get_ref<const std::string&>();
      if (is_known_key(key)) {
        for (const std::string& s : seen)
          if (s == key) duplicate = true;
        seen.push_back(key);
      }
    }
    return true;
  };
  json obj = json::parse(text.begin(), text.end(), watch, /*allow_exceptions=*/false);
  if (obj.is_discarded() || !obj.is_object() || duplicate) return std::nullopt;

  Config c;
  std::optional<std::string> domain;
  if (!take_text(obj, "gamePath", c.game_path) || !take_text(obj, "nexusApiKey", c.legacy_api_key) ||
      !take_text(obj, "nexusGameDomain", domain) || !take_text(obj, "language", c.language))
    return std::nullopt;
  c.nexus_api_key = c.legacy_api_key;
  // The domain goes into request addresses: one that the domain setter would refuse counts as unset.
  if (domain && is_valid_domain(*domain)) c.nexus_game_domain = domain;

  auto limit = obj.find("nexusMaxConcurrentDownloads");
  if (limit != obj.end() && !limit->is_null()) {
    if (limit->is_number_unsigned()) {
      uint64_t n = limit->get<uint64_t>();
      if (n > 255) return std::nullopt;
      c.nexus_max_concurrent_downloads = static_cast<uint8_t>(n);
    } else if (limit->is_number_integer()) {
      int64_t n = limit->get<int64_t>();
      if (n < 0 || n > 255) return std::nullopt;
      c.nexus_max_concurrent_downloads = static_cast<uint8_t>(n);
    } else {
      return std::nullopt;
    }
  }
  return c;
}

std::string config_file_text(const Config& config) {
  ojson o = ojson::object();
  o["gamePath"] = config.game_path ? ojson(*config.game_path) : ojson(nullptr);
  if (config.legacy_api_key) o["nexusApiKey"] = *config.legacy_api_key;
  if (config.nexus_game_domain) o["nexusGameDomain"] = *config.nexus_game_domain;
  if (config.language) o["language"] = *config.language;
  if (config.nexus_max_concurrent_downloads) o["nexusMaxConcurrentDownloads"] = *config.nexus_max_concurrent_downloads;
  return dump_pretty(o);
}

namespace {

// config.json as found: missing, its settings, or damaged (there, but no settings could be read from it).
struct SettingsFile {
  bool damaged = false;
  Config settings;
  std::optional<std::string> bytes;  // a damaged file's content, when it could be read
};

SettingsFile read_settings_file() {
  SettingsFile f;
  fs::path path = config_path();
  if (!path_exists(path)) return f;
  f.bytes = read_file(path, kConfigSizeLimit);
  if (f.bytes) {
    if (std::optional<Config> parsed = parse_config_text(*f.bytes)) {
      f.settings = std::move(*parsed);
      f.bytes.reset();
      return f;
    }
  }
  f.damaged = true;
  return f;
}

Config file_settings() { return read_settings_file().settings; }

// Keeps a damaged file before it is written over (see keep_damaged_config). False when it may not be written over.
bool keep_if_damaged(const SettingsFile& f, std::optional<fs::path>* made = nullptr) {
  if (!f.damaged) return true;
  DamagedKeep keep = keep_damaged_file(config_path(), f.bytes, std::time(nullptr));
  if (keep.made) {
    std::fprintf(stderr, "[config] config.json could not be read; the settings start from their defaults, the old file "
                 "is kept as %s\n", path_text(*keep.made).c_str());
  } else if (!keep.kept) {
    std::fprintf(stderr, "[config] config.json could not be read, nor kept beside it; it is not written over\n");
  }
  if (made) *made = keep.made;
  return keep.kept;
}

}  // namespace

std::optional<std::string> stored_game_path() { return file_settings().game_path; }

namespace {

Config with_stored_key(Config c, const StoredKey& stored) {
  c.key_state = stored.state;
  c.key_error = stored.error;
  switch (stored.state) {
    case StoredKey::State::Found:
      // The store's key wins; a legacy key leaves the file with the next write.
      c.nexus_api_key = stored.key;
      c.legacy_api_key.reset();
      break;
    case StoredKey::State::None:
    case StoredKey::State::Failed:
      c.nexus_api_key = c.legacy_api_key;
      break;
    case StoredKey::State::Locked:
    case StoredKey::State::NotRead:
      c.nexus_api_key.reset();  // the store's key would win, but it cannot be read
      break;
  }
  return c;
}

}  // namespace

Config load_config(CredentialStore& store) { return with_stored_key(file_settings(), store.peek_key()); }

Config load_config_waiting(CredentialStore& store) { return with_stored_key(file_settings(), store.read_key()); }

void save_config(const Config& config) {
  std::error_code ec;
  fs::create_directories(app_data_dir(), ec);
  // A file that still holds a key an older version left in it is for its owner's eyes only.
  (void)write_file_atomic(config_path(), config_file_text(config),
                          config.legacy_api_key ? Secrecy::Secret : Secrecy::Plain);
}

void update_config(CredentialStore& store, const std::function<void(Config&)>& change) {
  std::lock_guard<std::mutex> g(settings_lock());
  SettingsFile file = read_settings_file();
  if (!keep_if_damaged(file)) return;
  Config c = with_stored_key(std::move(file.settings), store.peek_key());
  change(c);
  save_config(c);
}

std::optional<fs::path> keep_damaged_config() {
  std::lock_guard<std::mutex> g(settings_lock());
  std::optional<fs::path> made;
  keep_if_damaged(read_settings_file(), &made);
  return made;
}

Status set_api_key(CredentialStore& store, const std::optional<std::string>& key) {
  // The store may wait for an unlock prompt: the settings lock is not held meanwhile.
  Status stored = key ? store.write_key(*key) : store.delete_key();
  if (!stored.ok()) return stored;
  update_config(store, [](Config& c) { c.legacy_api_key.reset(); });
  return {};
}

Status move_legacy_key(CredentialStore& store) {
  std::optional<std::string> legacy;
  {
    std::lock_guard<std::mutex> g(settings_lock());
    Config c = load_config(store);
    // Only into a store that answered it holds none: a locked or failing one may hold another key.
    if (c.key_state == StoredKey::State::None) legacy = c.legacy_api_key;
  }
  if (!legacy) return {};
  Status stored = store.write_key(*legacy);
  if (!stored.ok()) return stored;  // it stays in the file, and is tried again at the next start
  update_config(store, [](Config&) {});
  return {};
}

std::optional<std::string> key_store_problem(const Config& config) {
  switch (config.key_state) {
    case StoredKey::State::Locked:
      return std::string("系统密钥环已锁定，无法读取 Nexus API Key（请解锁密钥环后重试）");
    case StoredKey::State::Failed:
      if (config.nexus_api_key) return std::nullopt;  // a legacy key stands in
      return "无法读取系统凭据存储中的 Nexus API Key: " + (config.key_error.empty() ? "unknown error" : config.key_error);
    case StoredKey::State::NotRead:
      return std::string("系统凭据存储尚未应答，无法读取 Nexus API Key（请稍后重试）");
    case StoredKey::State::Found:
    case StoredKey::State::None:
      break;
  }
  return std::nullopt;
}

std::optional<std::string> nexus_key_problem(const std::string& trimmed_key) {
  std::optional<KeyCharFault> fault = find_key_char_fault(trimmed_key);
  if (!fault) return std::nullopt;
  std::string pos = std::to_string(fault->position);
  if (fault->blank) return "API Key 第 " + pos + " 个字符是非法空白字符，请重新复制";
  std::string shown;
  append_utf8(shown, fault->character);
  return "API Key 第 " + pos + " 个字符不合法（'" + shown + "'）。请检查是否复制了多余的空格、换行或特殊字符";
}

std::optional<std::string> nexus_domain_problem(const std::string& trimmed_domain) {
  for (char32_t c : utf8_chars(trimmed_domain)) {
    if (!is_domain_char(c)) {
      std::string shown;
      append_utf8(shown, c);
      // The domain may come from a link or a pasted address: its control characters are shown as escapes.
      return "域名 '" + printable_text(excerpt(trimmed_domain)) + "' 包含非法字符 '" + printable_text(shown) +
             "'，只允许英文、数字、连字符和下划线";
    }
  }
  return std::nullopt;
}

std::string effective_nexus_domain(const Config& config) {
  return config.nexus_game_domain ? *config.nexus_game_domain : std::string(kDefaultNexusDomain);
}

unsigned effective_max_downloads(const Config& config) {
  if (!config.nexus_max_concurrent_downloads) return 2;
  unsigned n = *config.nexus_max_concurrent_downloads;
  if (n == 0) return 1;
  if (n > 8) return 8;
  return n;
}

std::string key_preview(std::string_view key) {
  std::vector<char32_t> chars = utf8_chars(key);
  if (chars.size() <= 8) return "********";
  std::string out = take_chars(key, 4);
  out += "\xE2\x80\xA6";  // …
  out += utf8_text(std::vector<char32_t>(chars.end() - 4, chars.end()));
  return out;
}

NexusConfigInfo nexus_config_info(const Config& config) {
  NexusConfigInfo info;
  info.has_key = config.nexus_api_key && !config.nexus_api_key->empty();
  if (config.nexus_api_key) info.key_preview = key_preview(*config.nexus_api_key);
  if (key_store_problem(config)) {
    info.has_key = true;
    info.key_preview = "********";
  }
  info.domain = effective_nexus_domain(config);
  info.max_concurrent_downloads = effective_max_downloads(config);
  return info;
}

ojson to_json(const NexusConfigInfo& info) {
  ojson o = ojson::object();
  o["hasKey"] = info.has_key;
  o["keyPreview"] = info.key_preview ? ojson(*info.key_preview) : ojson(nullptr);
  o["domain"] = info.domain;
  o["maxConcurrentDownloads"] = info.max_concurrent_downloads;
  return o;
}

}  // namespace aslt
