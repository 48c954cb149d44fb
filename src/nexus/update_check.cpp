/*
 * Puts the update check together from three parts. Two lists are built from a scan: mods whose
 * stored binding says an update is available, and mods that carry a binding at all.
 * refresh_bound_mods drives refresh_one_bound over the bound mods, sending progress events and
 * pausing between requests. On a refusal for too many requests it records the wait in the
 * UpdateCheckGuard and fails the remaining mods. The two json functions shape the results for the
 * page.
 */
#include "nexus/update_check.h"

#include "nexus/binding.h"
#include "nexus/command_mods.h"
#include "nexus/events.h"
#include "nexus/page_data.h"
#include "nexus/rate_limit.h"
#include "util/json_fields.h"
#include "util/text.h"

namespace aslt {
namespace {

RefreshAllItem failed_item(const std::string& instance_key, std::string error) {
  return RefreshAllItem{instance_key, false, false, std::move(error)};
}

// asked_for_page_data is set just before the fetch. The caller therefore pauses after every mod
// that reached the API, whether or not the fetch succeeded, and not after one whose sidecar could
// not be read.
RefreshAllItem refresh_one_bound(const NexusClient& client, const ModInfo& mod, const NexusSeams& seams,
                                 bool& asked_for_page_data) {
  fs::path sidecar = mod_sidecar_path(mod);
  // The sidecar is read from disk here, not taken from the scan's record, and the fresh page data
  // is stored back into that file.
  std::optional<NexusBindingFile> binding = read_binding_file(sidecar);
  if (!binding) return failed_item(mod.instance_key, "sidecar 读取失败");
  asked_for_page_data = true;
  Result<NexusCacheFile> cache = fetch_page_data(client, binding->domain, binding->mod_id);
  if (!cache.ok()) return failed_item(mod.instance_key, cache.error());
  binding->cache = std::move(*cache);
  // Reported, not passed over: a page data that was never stored would count as an update here while the list
  // of updatable mods, which reads only stored data, would not show it.
  Status written = seams.write_binding(sidecar, *binding);
  if (!written.ok()) return failed_item(mod.instance_key, sidecar_write_error(written));
  // The update flag compares the installed version with the binding that now carries the fresh
  // page data.
  return RefreshAllItem{mod.instance_key, true, is_update_available(mod.version, *binding), std::nullopt};
}

}  // namespace

std::vector<UpdatableMod> collect_updatable_mods(const std::vector<ModInfo>& mods) {
  std::vector<UpdatableMod> out;
  for (const ModInfo& m : mods) {
    // Only an updateAvailable that reads as true counts. A record without it, or without a modId
    // or domain that can be read, is passed over.
    if (!m.nexus || json_member(*m.nexus, "updateAvailable", json_bool<ojson>) != true) continue;
    std::optional<uint64_t> mod_id = json_member(*m.nexus, "modId", json_u64<ojson>);
    std::optional<std::string> domain = json_member(*m.nexus, "domain", json_text<ojson>);
    if (!mod_id || !domain) continue;
    out.push_back(UpdatableMod{m.instance_key, m.name, *mod_id, *domain});
  }
  return out;
}

// The returned pointers point into mods, so that vector must outlive the list and stay unchanged
// while the list is used.
std::vector<const ModInfo*> bound_mods(const std::vector<ModInfo>& mods) {
  std::vector<const ModInfo*> out;
  for (const ModInfo& m : mods)
    if (m.nexus) out.push_back(&m);
  return out;
}

std::vector<RefreshAllItem> refresh_bound_mods(const NexusClient& client, const std::vector<const ModInfo*>& bound,
                                               EventSink* events, const NexusSeams& seams, UpdateCheckGuard& guard) {
  std::vector<RefreshAllItem> items;
  const uint64_t total = bound.size();
  // n counts from 1, so the first mod's progress event reads 1 of total.
  for (uint64_t n = 1; n <= total; ++n) {
    const ModInfo& mod = *bound[n - 1];
    send_event(events, progress_event(n, total, mod.instance_key, mod.name));
    bool asked_for_page_data = false;
    items.push_back(refresh_one_bound(client, mod, seams, asked_for_page_data));
    // The client records a refusal, and it is checked after every mod, so the loop ends right
    // after the mod whose request met it.
    if (client.rate_limit_refusal) {
      // Every further request would be refused as well and would spend the quota: this mod and the ones not
      // asked say when to ask again, and so does any check started before then.
      const std::string text = guard.refuse_after(*client.rate_limit_refusal, now_seconds());
      // The refused mod's own item, which held the fetch's error, is replaced by the text that
      // says when to ask again.
      items.back() = failed_item(mod.instance_key, text);
      // Counting from 1, n is also the index of the next mod. With 5 mods and a refusal at n = 2,
      // items for indexes 2 to 4 are added, so every bound mod still gets exactly one item.
      for (uint64_t rest = n; rest < total; ++rest) items.push_back(failed_item(bound[rest]->instance_key, text));
      break;
    }
    // A mod that failed before any request, such as one with an unreadable sidecar, is followed by
    // no pause.
    if (asked_for_page_data) seams.pause(kRefreshPause);
  }
  // The done event is sent even when a refusal stopped the loop, and it carries total, not the
  // number refreshed.
  send_event(events, progress_done_event(total));
  return items;
}

// An absent error becomes JSON null.
ojson refresh_all_items_json(const std::vector<RefreshAllItem>& items) {
  return json_list(items, [](const RefreshAllItem& i) {
    ojson item = ojson::object();
    item["instanceKey"] = i.instance_key;
    item["ok"] = i.ok;
    item["updateAvailable"] = i.update_available;
    item["error"] = or_null(i.error);
    return item;
  });
}

// A mod without a name is written with a null name.
ojson updatable_mods_json(const std::vector<UpdatableMod>& mods) {
  return json_list(mods, [](const UpdatableMod& m) {
    ojson item = ojson::object();
    item["instanceKey"] = m.instance_key;
    item["name"] = or_null(m.name);
    item["modId"] = m.mod_id;
    item["domain"] = m.domain;
    return item;
  });
}

}  // namespace aslt
