#include "nexus/search_commands.h"

#include "nexus/command_client.h"
#include "nexus/command_config.h"
#include "nexus/command_mods.h"
#include "nexus/endpoints.h"
#include "nexus/file_digest.h"
#include "nexus/page_data.h"
#include "nexus/search.h"
#include "util/json_fields.h"
#include "util/native_names.h"
#include "util/text.h"
#include "util/utf8.h"

namespace aslt {
namespace {

ojson auto_bind_reply(const std::optional<NexusBindingFile>& binding, const std::vector<SearchHit>& candidates) {
  ojson out = ojson::object();
  out["ok"] = binding.has_value();
  out["matchedModId"] = binding ? ojson(binding->mod_id) : ojson(nullptr);
  out["binding"] = write_binding_field(binding);
  out["candidates"] = write_search_hits(candidates);
  out["error"] = nullptr;
  return out;
}

// The digest of the mod's identifying file, or nothing when there is none or it cannot be read.
std::optional<std::string> mod_digest(const ModInfo& mod) {
  // The record lists names as text; the files are opened by the names their folder holds.
  NativeNames names(mod.native_path);
  std::vector<std::string> files;
  for (const std::string& text : mod.files)
    if (std::optional<std::string> name = names.of(text)) files.push_back(std::move(*name));
  std::optional<fs::path> file = choose_file_to_hash(mod.native_path, files);
  if (!file) return std::nullopt;
  return file_md5_hex(*file);
}

}  // namespace

std::vector<Command> search_commands(const ScanSteps& steps, const NexusSeams& seams) {
  CommandBody search = [seams](CommandContext& ctx, const Args& args) {
    const std::string& query = args.text("query");
    // A blank query needs no key: it sends nothing.
    if (trim_unicode(query).empty()) return Reply::ok(ojson::array());
    std::string domain = nexus_domain_or_default(ctx);
    Result<NexusClient> client = client_from_stored_key(ctx);
    if (!client.ok()) return Reply::reject_text(client.error());
    Result<std::vector<SearchHit>> hits = search_mods(*client, domain, query, seams.log);
    if (!hits.ok()) return Reply::reject_text(hits.error());
    return Reply::ok(write_search_hits(*hits));
  };

  CommandBody auto_bind = [steps, seams](CommandContext& ctx, const Args& args) {
    Result<ModInfo> mod = find_scanned_mod(ctx, steps, args.text("instanceKey"));
    if (!mod.ok()) return Reply::reject_text(mod.error());
    std::string domain = nexus_domain_or_default(ctx);
    // The key comes before the file: without one nothing is read.
    Result<NexusClient> client = client_from_stored_key(ctx);
    if (!client.ok()) return Reply::reject_text(client.error());

    std::optional<uint64_t> matched;
    if (std::optional<std::string> digest = mod_digest(*mod)) {
      Result<std::optional<uint64_t>> found = md5_search_mod_id(*client, domain, *digest);
      if (!found.ok()) return Reply::reject_text(found.error());
      matched = *found;
    }
    if (matched) {
      Result<NexusCacheFile> cache = fetch_page_data(*client, domain, *matched);
      NexusBindingFile binding =
          new_binding(domain, *matched, cache.ok() ? std::optional<NexusCacheFile>(*cache) : std::nullopt);
      Status written = seams.write_binding(mod_sidecar_path(*mod), binding);
      if (!written.ok()) return Reply::reject_text(sidecar_write_error(written));
      return Reply::ok(auto_bind_reply(binding, {}));
    }
    // A search that fails offers no candidates, but a refused key is said as such, not as "no match".
    const std::string& name = mod->name ? *mod->name : mod->folder_name;
    Result<std::vector<SearchHit>> candidates = search_mods(*client, domain, name, seams.log);
    if (!candidates.ok()) return Reply::reject_text(candidates.error());
    return Reply::ok(auto_bind_reply(std::nullopt, *candidates));
  };

  return {
      {"nexus_search", CommandKind::Async, {{"query", ArgKind::Text}}, search},
      {"nexus_auto_bind", CommandKind::Async, {{"", ArgKind::State}, {"instanceKey", ArgKind::Text}}, auto_bind},
  };
}

}  // namespace aslt
