#pragma once
// The events the Nexus Mods work sends to the page: the update check's progress and every step of an nxm job.
// This is the only place that names them; senders build an event here and hand it to send_event. Numbers are
// unsigned; `instanceKey` names an installed copy, or the key of a mod still being installed from a link.
#include <cstdint>
#include <optional>
#include <string>

#include "lib/command.h"
#include "util/json.h"

namespace aslt {

struct NexusEvent {
  std::string name;
  ojson payload;
};

// Before each bound mod of an update check is refreshed: {current (1 for the first), total, instanceKey, name or
// null}.
NexusEvent progress_event(uint64_t current, uint64_t total, const std::string& instance_key,
                          const std::optional<std::string>& name);
// Once after the last mod of an update check, also when there was none: the bare count of bound mods.
NexusEvent progress_done_event(uint64_t total);

enum class WaitingStage { Downloading, Extracting };
// A job waits for its download or its unpacking: {instanceKey, stage}.
NexusEvent update_waiting_event(const std::string& instance_key, WaitingStage stage);
// A fresh install from a link starts downloading: {instanceKey, stage "downloading", modId, domain}, and once the
// mod's name is known also {name}.
NexusEvent fresh_install_waiting_event(const std::string& instance_key, uint64_t mod_id, const std::string& domain,
                                       const std::optional<std::string>& name);
// An update request waits for the browser: {instanceKey, modId, domain, url}, no stage.
NexusEvent update_request_waiting_event(const std::string& instance_key, uint64_t mod_id, const std::string& domain,
                                        const std::string& url);

// A chunk arrived: {instanceKey, downloaded, total (null while unknown), fileName}.
NexusEvent download_progress_event(const std::string& instance_key, uint64_t downloaded,
                                   const std::optional<uint64_t>& total, const std::string& file_name);
// The file is complete: the same keys with total always a number (the known size, else downloaded) and done true.
NexusEvent download_done_event(const std::string& instance_key, uint64_t downloaded,
                               const std::optional<uint64_t>& total, const std::string& file_name);

// A job installed its file: {instanceKey, newInstanceKey (null when the copy was not found), modId, fileId,
// fileName}.
NexusEvent update_done_event(const std::string& instance_key, const std::optional<std::string>& new_instance_key,
                             uint64_t mod_id, uint64_t file_id, const std::string& file_name);
// A link failed before it named a mod: {error}.
NexusEvent link_error_event(const std::string& error);
// A job of a known copy failed: {instanceKey, error, retryable}.
NexusEvent update_error_event(const std::string& instance_key, const std::string& error, bool retryable);
// A download saw its cancel flag: {instanceKey}.
NexusEvent update_cancel_event(const std::string& instance_key);

// Hands the event to the page; any thread, never waits. Nothing happens without a sink.
void send_event(EventSink* sink, const NexusEvent& event);

}  // namespace aslt
