/*
 * Reads, writes and relocates the binding sidecar beside each mod. The strict reader parses the
 * text, rejects a repeated known key, and lays the object or array form onto the two field tables
 * by position. It then converts each slot to its typed field. The writer emits the same keys in
 * the same table order. build_nexus_cache turns fetched page data into the cached record with
 * bounded texts, is_update_available compares that cache with the installed file or version, and
 * read_mod_binding moves a legacy sidecar to the current name while reading it.
 */
#include "nexus/binding.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "nexus/client.h"
#include "util/files.h"
#include "util/json_fields.h"
#include "util/utf8.h"

namespace aslt {
namespace {

// How a key of the file is read: Required must be there and not null; Defaulted may be missing (an empty text)
// but not null; Optional counts null as missing.
enum class Presence { Required, Defaulted, Optional };

// One key of a record and its rule; its position in the table is also its index in the array form
// and in the slots that take_fields returns.
struct FieldSpec {
  const char* key;
  Presence presence;
};

// The order matters in three places: the array form, the indices s[0] to s[5] in
// parse_binding_file, and the "/3/" cache prefix in has_known_duplicate, since cache sits at index
// 3.
constexpr FieldSpec kBindingFields[] = {
    {"domain", Presence::Required},   {"modId", Presence::Required},  {"boundAt", Presence::Defaulted},
    {"cache", Presence::Optional},    {"fileId", Presence::Optional}, {"installedFileName", Presence::Optional},
};

// Indices here match s[0] to s[12] in read_cache; fetchedAt is the only key whose null value fails
// the cache.
constexpr FieldSpec kCacheFields[] = {
    {"name", Presence::Optional},
    {"version", Presence::Optional},
    {"author", Presence::Optional},
    {"pictureUrl", Presence::Optional},
    {"summary", Presence::Optional},
    {"endorsementCount", Presence::Optional},
    {"modDownloads", Presence::Optional},
    {"updatedTimestamp", Presence::Optional},
    {"fetchedAt", Presence::Defaulted},
    {"latestFileId", Presence::Optional},
    {"latestFileName", Presence::Optional},
    {"latestVersion", Presence::Optional},
    {"latestUploadedTimestamp", Presence::Optional},
};

template <size_t N>
bool is_known(const FieldSpec (&fields)[N], std::string_view key) {
  return std::any_of(std::begin(fields), std::end(fields), [&](const FieldSpec& f) { return key == f.key; });
}

// The values of a record in field order (null pointer: missing), from the object form or the array form; nothing
// when a value breaks its presence rule or the array is longer than the record.
template <size_t N>
std::optional<std::vector<const json*>> take_fields(const json& v, const FieldSpec (&fields)[N]) {
  // Every slot starts missing, so keys absent from the object, and positions past the end of a
  // shorter array, stay missing: the array ["ashenlattice", 42] fills domain and modId and leaves
  // the four others missing.
  std::vector<const json*> slots(N, nullptr);
  if (v.is_object()) {
    for (size_t i = 0; i < N; ++i) {
      auto it = v.find(fields[i].key);
      if (it != v.end()) slots[i] = &*it;
    }
  } else if (v.is_array()) {
    // An array may be shorter than the record but not longer, since an extra value has no key to
    // belong to.
    if (v.size() > N) return std::nullopt;
    for (size_t i = 0; i < v.size(); ++i) slots[i] = &v[i];
  } else {
    return std::nullopt;
  }
  for (size_t i = 0; i < N; ++i) {
    const json* value = slots[i];
    switch (fields[i].presence) {
      case Presence::Required:
        if (value == nullptr || value->is_null()) return std::nullopt;
        break;
      case Presence::Defaulted:
        if (value != nullptr && value->is_null()) return std::nullopt;
        break;
      case Presence::Optional:
        // A null optional value becomes a missing slot, so take leaves the field unset instead of
        // failing on its type.
        if (value != nullptr && value->is_null()) slots[i] = nullptr;
        break;
    }
  }
  return slots;
}

// Reads one present value with `read`; false when it has the wrong type.
template <typename T, typename F>
bool take(const json* value, std::optional<T>& out, F read) {
  // A missing value succeeds and leaves `out` unset; otherwise `out` gets whatever read returns,
  // so an empty result is the failure.
  if (value == nullptr) return true;
  out = read(*value);
  return out.has_value();
}

std::optional<NexusCacheFile> read_cache(const json& v) {
  auto slots = take_fields(v, kCacheFields);
  if (!slots) return std::nullopt;
  const auto& s = *slots;
  NexusCacheFile c;
  std::optional<std::string> fetched;
  // The chain stops at the first field of the wrong type, and any such field fails the whole
  // cache.
  bool ok = take(s[0], c.name, json_text<json>) && take(s[1], c.version, json_text<json>) &&
            take(s[2], c.author, json_text<json>) && take(s[3], c.picture_url, json_text<json>) &&
            take(s[4], c.summary, json_text<json>) && take(s[5], c.endorsement_count, json_i64<json>) &&
            take(s[6], c.mod_downloads, json_i64<json>) && take(s[7], c.updated_timestamp, json_i64<json>) &&
            take(s[8], fetched, json_text<json>) && take(s[9], c.latest_file_id, json_u64<json>) &&
            take(s[10], c.latest_file_name, json_text<json>) && take(s[11], c.latest_version, json_text<json>) &&
            take(s[12], c.latest_uploaded_timestamp, json_i64<json>);
  if (!ok) return std::nullopt;
  c.fetched_at = fetched.value_or("");
  return c;
}

// A repeated key counts only when the record knows it: in the binding object, or in its cache object.
bool has_known_duplicate(const std::vector<std::string>& pointers, bool array_form) {
  // Repeats come as JSON pointers; in the array form the cache object is element 3, so its keys
  // appear as "/3/name" rather than "/cache/name".
  const std::string cache_prefix = array_form ? "/3/" : "/cache/";
  for (const std::string& p : pointers) {
    // A top-level pointer has one segment: "/modId" gives "modId", which is known, while "/extra"
    // is unknown and "/cache/a/b" is deeper than a cache key, so both are ignored.
    if (p.size() > 1 && p.find('/', 1) == std::string::npos && is_known(kBindingFields, std::string_view(p).substr(1)))
      return true;
    if (p.starts_with(cache_prefix)) {
      std::string_view rest = std::string_view(p).substr(cache_prefix.size());
      if (rest.find('/') == std::string_view::npos && is_known(kCacheFields, rest)) return true;
    }
  }
  return false;
}

template <typename T>
void put_if(ojson& out, const char* key, const std::optional<T>& v) {
  if (v) out[key] = *v;
}

std::optional<std::string> cut(const std::optional<std::string>& text, size_t chars) {
  if (!text) return std::nullopt;
  return take_chars(*text, chars);
}

std::optional<std::string> bounded_address(const std::optional<std::string>& url) {
  if (!url || url->size() > kPictureUrlBytes) return std::nullopt;
  return url;
}

}  // namespace

fs::path nexus_sidecar_path(const fs::path& path, const std::string& folder_name, bool is_folder) {
  if (is_folder) return path / ".asltmm.nexus";
  return path / (folder_name + ".nexus.meta");
}

fs::path legacy_sidecar_path(const fs::path& path, const std::string& folder_name, bool is_folder) {
  if (is_folder) return path / "nexus.json";
  return path / (folder_name + ".nexus.json");
}

std::optional<NexusBindingFile> parse_binding_file(std::string_view text) {
  Result<JsonDocument> doc = parse_json_document(strip_bom(text));
  if (!doc.ok()) return std::nullopt;
  const json& v = doc->value;
  // A repeated known key fails the file even when both values are valid; repeated unknown keys are
  // let through.
  if (has_known_duplicate(doc->duplicate_keys, v.is_array())) return std::nullopt;
  auto slots = take_fields(v, kBindingFields);
  if (!slots) return std::nullopt;
  const auto& s = *slots;
  NexusBindingFile b;
  std::optional<std::string> domain, bound_at;
  std::optional<uint64_t> mod_id;
  // Slot 3, the cache, is an object of its own and is read below with its own table.
  bool ok = take(s[0], domain, json_text<json>) && take(s[1], mod_id, json_u64<json>) &&
            take(s[2], bound_at, json_text<json>) && take(s[4], b.file_id, json_u64<json>) &&
            take(s[5], b.installed_file_name, json_text<json>);
  if (!ok) return std::nullopt;
  if (s[3] != nullptr) {
    b.cache = read_cache(*s[3]);
    // A cache that is present but invalid fails the whole binding, not just the cache.
    if (!b.cache) return std::nullopt;
  }
  b.domain = *domain;
  b.mod_id = *mod_id;
  b.bound_at = bound_at.value_or("");
  return b;
}

std::optional<NexusBindingFile> read_binding_file(const fs::path& path) {
  std::optional<std::string> text = read_file(path, kSidecarSizeLimit);
  if (!text) return std::nullopt;
  return parse_binding_file(*text);
}

ojson cache_file_json(const NexusCacheFile& c) {
  ojson out = ojson::object();
  put_if(out, "name", c.name);
  put_if(out, "version", c.version);
  put_if(out, "author", c.author);
  put_if(out, "pictureUrl", c.picture_url);
  put_if(out, "summary", c.summary);
  put_if(out, "endorsementCount", c.endorsement_count);
  put_if(out, "modDownloads", c.mod_downloads);
  put_if(out, "updatedTimestamp", c.updated_timestamp);
  // fetchedAt is written even when empty, so it is never missing from a written file; the keys
  // follow the order of kCacheFields.
  out["fetchedAt"] = c.fetched_at;
  put_if(out, "latestFileId", c.latest_file_id);
  put_if(out, "latestFileName", c.latest_file_name);
  put_if(out, "latestVersion", c.latest_version);
  put_if(out, "latestUploadedTimestamp", c.latest_uploaded_timestamp);
  return out;
}

ojson binding_file_json(const NexusBindingFile& b) {
  ojson out = ojson::object();
  out["domain"] = b.domain;
  out["modId"] = b.mod_id;
  // boundAt is always written, and the keys follow the order of kBindingFields.
  out["boundAt"] = b.bound_at;
  if (b.cache) out["cache"] = cache_file_json(*b.cache);
  put_if(out, "fileId", b.file_id);
  put_if(out, "installedFileName", b.installed_file_name);
  return out;
}

ojson write_binding_field(const std::optional<NexusBindingFile>& binding) {
  return binding ? binding_file_json(*binding) : ojson(nullptr);
}

Status write_binding_file(const fs::path& path, const NexusBindingFile& binding) {
  std::error_code ec;
  std::string text = dump_pretty(binding_file_json(binding));
  // The size is checked before any folder is made or file touched, so a refused binding leaves the
  // disk unchanged.
  if (text.size() > kSidecarSizeLimit) return make_error("sidecar 内容超过 1 MiB 上限");
  // The error of creating the folders is not returned; the write that follows decides the status.
  fs::create_directories(path.parent_path(), ec);
  return write_file_atomic(path, text);
}

Status remove_file_if_exists(const fs::path& path) {
  std::error_code ec;
  // symlink_status does not follow a link, so a link, even a broken one, counts as existing and
  // the link itself is removed.
  if (!fs::exists(fs::symlink_status(path, ec))) return {};
  // remove returning false with no error means the path was already gone, which counts as success.
  if (!fs::remove(path, ec) && ec) return make_error(ec.message());
  return {};
}

std::string unix_secs_string() {
  auto since = std::chrono::system_clock::now().time_since_epoch();
  auto secs = std::chrono::duration_cast<std::chrono::seconds>(since).count();
  return secs > 0 ? std::to_string(secs) : "0";
}

NexusCacheFile build_nexus_cache(const NexusModInfo& info, const std::optional<NexusFileInfo>& latest) {
  NexusCacheFile c;
  c.name = cut(info.name, kPageTextChars);
  c.version = cut(info.version, kPageTextChars);
  // The author falls back to the uploader when the reply names no author.
  c.author = cut(info.author ? info.author : info.uploaded_by, kPageTextChars);
  c.picture_url = bounded_address(info.picture_url);
  c.summary = cut(info.summary, kSummaryChars);
  c.endorsement_count = info.endorsement_count;
  c.mod_downloads = info.mod_downloads;
  c.updated_timestamp = info.updated_timestamp;
  c.fetched_at = unix_secs_string();
  if (latest) {
    c.latest_file_id = latest->file_id;
    c.latest_file_name = cut(latest->file_name, kPageTextChars);
    c.latest_uploaded_timestamp = latest->uploaded_timestamp;
  }
  // The latest file's version when it has one, else the mod's version, even with no latest file: a
  // mod at "1.3" whose latest file has no version gives "1.3".
  c.latest_version = cut((latest && latest->version) ? latest->version : info.version, kPageTextChars);
  return c;
}

bool is_update_available(const std::optional<std::string>& local_version, const NexusBindingFile& binding) {
  if (!binding.cache) return false;
  const NexusCacheFile& cache = *binding.cache;
  // When both file ids are known they alone decide, and a latest id of 0 never counts as an
  // update: installed 12 and latest 15 give true, latest 0 gives false.
  if (binding.file_id && cache.latest_file_id)
    return *cache.latest_file_id != 0 && *cache.latest_file_id != *binding.file_id;
  const std::optional<std::string>& remote = cache.latest_version ? cache.latest_version : cache.version;
  if (!local_version || !remote) return false;
  // Only surrounding white space is ignored: " 1.2 " equals "1.2", but "1.2" and "1.2.0" differ
  // and report an update.
  return trim_unicode(*local_version) != trim_unicode(*remote);
}

std::string nexus_page_url(const std::string& domain, uint64_t mod_id) {
  // Domain "ashenlattice" and id 42 give the site base followed by "/ashenlattice/mods/42".
  return nexus_site_base() + "/" + domain + "/mods/" + std::to_string(mod_id);
}

ojson nexus_binding_json(const NexusBindingFile& binding, const std::optional<std::string>& local_version) {
  ojson out = binding_file_json(binding);
  out["updateAvailable"] = is_update_available(local_version, binding);
  out["pageUrl"] = nexus_page_url(binding.domain, binding.mod_id);
  return out;
}

std::optional<NexusBindingFile> read_mod_binding(const fs::path& path, const std::string& folder_name,
                                                 bool is_folder) {
  fs::path current = nexus_sidecar_path(path, folder_name, is_folder);
  // A valid current sidecar wins; the legacy one is read only when the current one is missing or
  // invalid, and in the latter case the legacy binding is written over the invalid file.
  if (auto binding = read_binding_file(current)) return binding;
  fs::path legacy = legacy_sidecar_path(path, folder_name, is_folder);
  std::optional<NexusBindingFile> binding = read_binding_file(legacy);
  if (!binding) return std::nullopt;
  // A legacy file that stays behind is read again by the next scan, and the current one wins then.
  if (write_binding_file(current, *binding).ok()) (void)remove_file_if_exists(legacy);
  return binding;
}

std::optional<ojson> scan_nexus_binding(const fs::path& path, const std::string& folder_name, bool is_folder,
                                        const std::optional<std::string>& version) {
  std::optional<NexusBindingFile> binding = read_mod_binding(path, folder_name, is_folder);
  if (!binding) return std::nullopt;
  return nexus_binding_json(*binding, version);
}

}  // namespace aslt
