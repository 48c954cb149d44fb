/*
 * Builds the events sent to the page: each builder pairs one of the fixed event names with a JSON
 * payload, keyed by instanceKey for every job event, and send_event hands a built event to the
 * sink. Several builders share a name: three kinds of payload go out as update-waiting, told apart
 * by their keys, and link errors and job errors both go out as update-error. download_done_event
 * reuses download_progress_event and only adds done.
 */
#include "nexus/events.h"

#include "util/json_fields.h"

namespace aslt {
namespace {

constexpr const char* kProgress = "nexus://progress";
constexpr const char* kProgressDone = "nexus://progress-done";
// Shared by update_waiting_event, fresh_install_waiting_event and update_request_waiting_event;
// their payloads differ by the presence of stage, modId and url.
constexpr const char* kUpdateWaiting = "nexus://update-waiting";
constexpr const char* kDownloadProgress = "nexus://download-progress";
constexpr const char* kUpdateDone = "nexus://update-done";
constexpr const char* kUpdateError = "nexus://update-error";
constexpr const char* kUpdateCancel = "nexus://update-cancel";

// Every keyed payload starts from this one-member object and then gains its own members.
ojson keyed(const std::string& instance_key) { return ojson{{"instanceKey", instance_key}}; }

const char* stage_text(WaitingStage stage) {
  // Any stage other than Downloading reads "extracting".
  return stage == WaitingStage::Downloading ? "downloading" : "extracting";
}

}  // namespace

NexusEvent progress_event(uint64_t current, uint64_t total, const std::string& instance_key,
                          const std::optional<std::string>& name) {
  ojson p{{"current", current}, {"total", total}, {"instanceKey", instance_key}};
  // A missing name becomes JSON null rather than being left out, so the key is always present
  // here, unlike in the fresh-install event.
  p["name"] = or_null(name);
  return {kProgress, std::move(p)};
}

NexusEvent progress_done_event(uint64_t total) { return {kProgressDone, ojson(total)}; }

NexusEvent update_waiting_event(const std::string& instance_key, WaitingStage stage) {
  ojson p = keyed(instance_key);
  p["stage"] = stage_text(stage);
  return {kUpdateWaiting, std::move(p)};
}

NexusEvent fresh_install_waiting_event(const std::string& instance_key, uint64_t mod_id, const std::string& domain,
                                       const std::optional<std::string>& name) {
  ojson p = keyed(instance_key);
  p["stage"] = stage_text(WaitingStage::Downloading);
  p["modId"] = mod_id;
  p["domain"] = domain;
  // The name is left out entirely until it is known.
  if (name) p["name"] = *name;
  return {kUpdateWaiting, std::move(p)};
}

NexusEvent update_request_waiting_event(const std::string& instance_key, uint64_t mod_id, const std::string& domain,
                                        const std::string& url) {
  ojson p = keyed(instance_key);
  p["modId"] = mod_id;
  p["domain"] = domain;
  p["url"] = url;
  return {kUpdateWaiting, std::move(p)};
}

NexusEvent download_progress_event(const std::string& instance_key, uint64_t downloaded,
                                   const std::optional<uint64_t>& total, const std::string& file_name) {
  ojson p = keyed(instance_key);
  p["downloaded"] = downloaded;
  p["total"] = or_null(total);
  p["fileName"] = file_name;
  return {kDownloadProgress, std::move(p)};
}

NexusEvent download_done_event(const std::string& instance_key, uint64_t downloaded,
                               const std::optional<uint64_t>& total, const std::string& file_name) {
  // An unknown total is replaced by the bytes downloaded: 5000 bytes with no known size send total
  // 5000.
  NexusEvent e = download_progress_event(instance_key, downloaded, total.value_or(downloaded), file_name);
  e.payload["done"] = true;
  return e;
}

NexusEvent update_done_event(const std::string& instance_key, const std::optional<std::string>& new_instance_key,
                             uint64_t mod_id, uint64_t file_id, const std::string& file_name) {
  ojson p = keyed(instance_key);
  p["newInstanceKey"] = or_null(new_instance_key);
  p["modId"] = mod_id;
  p["fileId"] = file_id;
  p["fileName"] = file_name;
  return {kUpdateDone, std::move(p)};
}

// No instanceKey: the page gets only the error text.
NexusEvent link_error_event(const std::string& error) { return {kUpdateError, ojson{{"error", error}}}; }

NexusEvent update_error_event(const std::string& instance_key, const std::string& error, bool retryable) {
  ojson p = keyed(instance_key);
  p["error"] = error;
  p["retryable"] = retryable;
  return {kUpdateError, std::move(p)};
}

NexusEvent update_cancel_event(const std::string& instance_key) { return {kUpdateCancel, keyed(instance_key)}; }

void send_event(EventSink* sink, const NexusEvent& event) {
  // A null sink drops the event without any other effect.
  if (sink != nullptr) sink->emit(event.name, event.payload);
}

}  // namespace aslt
