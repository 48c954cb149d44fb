#include "mods/steam_helper.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>

#include "mods/steam_client.h"
#include "mods/workshop_id.h"
#include "util/files.h"
#include "util/json.h"

namespace aslt {
namespace {

// The result code an I/O failure on the way of a call counts as.
constexpr int32_t kIoFailureResult = 35;

// A short phrase for a Steam result code, with the code itself so that an unexpected one can be looked up.
std::string describe_steam_result(int32_t code) {
  const char* phrase = nullptr;
  switch (code) {
    case 1: phrase = "OK"; break;
    case 2: phrase = "generic failure"; break;
    case 3: phrase = "no connection to Steam"; break;
    case 8: phrase = "invalid parameter"; break;
    case 9: phrase = "item not found"; break;
    case 10: phrase = "Steam is busy"; break;
    case 15: phrase = "access denied"; break;
    case 16: phrase = "timed out"; break;
    case 20: phrase = "service unavailable"; break;
    case 21: phrase = "not logged on to Steam"; break;
    case 25: phrase = "limit exceeded"; break;
    case 29: phrase = "duplicate request"; break;
    case kIoFailureResult: phrase = "I/O failure"; break;
    default: return "unrecognised result " + std::to_string(code);
  }
  return std::string(phrase) + " (result " + std::to_string(code) + ")";
}

void write_out(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

void write_err(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

// The text of a fixed-size field up to its first NUL, never past the field's end; invalid UTF-8 is replaced.
std::string field_text(const char* field, size_t size) { return lossy_utf8(std::string_view(field, strnlen(field, size))); }

// The leading part of a result record that fits in what the library handed over; the rest stays zero.
template <typename Record>
Record record_prefix(std::span<const unsigned char> bytes) {
  Record record{};
  if (!bytes.empty()) std::memcpy(&record, bytes.data(), std::min(bytes.size(), sizeof record));
  return record;
}

Result<steam::SteamApi> load_library() { return steam::load_steam_api(); }

struct ItemText {
  std::string title, description;
  std::optional<std::string> preview_url;
};
// Nothing: the call finished without details (its error was already written).
using QueryAnswer = std::optional<ItemText>;

std::string details_line(const ItemText& item) {
  ojson line = ojson::object();
  line["description"] = item.description;
  line["preview_url"] = item.preview_url ? ojson(*item.preview_url) : ojson(nullptr);
  line["title"] = item.title;
  return dump_compact(line) + "\n";
}

void on_ugc_query_completed(SteamClient& client, steam::QueryHandle query, std::span<const unsigned char> bytes,
                            bool io_failed, Mailbox<QueryAnswer>& mailbox) {
  const steam::SteamApi& api = client.api();
  auto record = record_prefix<steam::QueryCompleted>(bytes);
  // A record too short to hold the counts cannot be read: it counts as a call that failed on its way.
  if (bytes.size() < offsetof(steam::QueryCompleted, returned_results) + sizeof record.returned_results)
    io_failed = true;
  if (io_failed || record.result != steam::kResultOk) {
    write_err("UGC_ERROR: Steam API Error: " + describe_steam_result(io_failed ? kIoFailureResult : record.result) +
              "\n");
    mailbox.send(std::nullopt);
  } else {
    auto details = std::make_unique<steam::ItemDetails>();
    if (record.returned_results >= 1 && api.query_result(client.ugc(), query, 0, details.get()) &&
        details->result == steam::kResultOk) {
      ItemText item{field_text(details->title, sizeof details->title),
                    field_text(details->description, sizeof details->description), std::nullopt};
      std::string url(steam::kPreviewUrlSize, '\0');
      if (api.preview_url(client.ugc(), query, 0, url.data(), steam::kPreviewUrlSize))
        item.preview_url = field_text(url.data(), url.size());
      mailbox.send(std::move(item));
    } else {
      write_err("UGC_ERROR: results.get(0) is None. returned_results: " + std::to_string(record.returned_results) +
                "\n");
      mailbox.send(std::nullopt);
    }
  }
  api.release_query(client.ugc(), query);
}

// The result code of the unsubscribe call: OK, the call's own code, or an I/O failure.
void on_unsubscribe_completed(std::span<const unsigned char> bytes, bool io_failed, Mailbox<int32_t>& mailbox) {
  auto record = record_prefix<steam::UnsubscribeCompleted>(bytes);
  if (bytes.size() < sizeof record.result) io_failed = true;
  mailbox.send(io_failed ? kIoFailureResult : record.result);
}

}  // namespace

int run_steam_query_helper(const std::string& item_id, PollClock& clock) {
  std::optional<uint64_t> id = parse_workshop_id(item_id);
  if (!id) return 1;
  std::unique_ptr<SteamClient> client = init_steam_client(load_library);
  if (!client || !client->ugc()) return 1;
  const steam::SteamApi& api = client->api();
  steam::ItemId items[] = {*id};
  steam::QueryHandle query = api.create_details_query(client->ugc(), items, 1);
  if (query == steam::kNoQuery) {
    write_err("UGC_ERROR: Query Create Error: CreateQueryError\n");
    return 1;
  }
  Mailbox<QueryAnswer> mailbox;
  steam::CallHandle call = api.send_query(client->ugc(), query);
  client->on_completion(call, [&](std::span<const unsigned char> record, bool io_failed) {
    on_ugc_query_completed(*client, query, record, io_failed, mailbox);
  });
  std::optional<QueryAnswer> answer = poll_for_answer<QueryAnswer>([&] { client->run_callbacks(); }, mailbox, clock);
  if (!answer) {
    write_err("UGC_ERROR: Timeout\n");
    return 1;
  }
  if (*answer) write_out(details_line(**answer));
  return 0;
}

int run_steam_unsubscribe_helper(const std::string& item_id, PollClock& clock) {
  std::optional<uint64_t> id = parse_workshop_id(item_id);
  if (!id) {
    write_err("UNSUB_ERROR:Invalid workshop ID\n");
    return 1;
  }
  std::unique_ptr<SteamClient> client = init_steam_client(load_library);
  if (!client || !client->ugc()) {
    write_err("UNSUB_ERROR:Steam not running or init failed\n");
    return 1;
  }
  Mailbox<int32_t> mailbox;
  steam::CallHandle call = client->api().unsubscribe(client->ugc(), *id);
  client->on_completion(call, [&](std::span<const unsigned char> record, bool io_failed) {
    on_unsubscribe_completed(record, io_failed, mailbox);
  });
  std::optional<int32_t> result = poll_for_answer<int32_t>([&] { client->run_callbacks(); }, mailbox, clock);
  if (!result) {
    write_err("UNSUB_ERROR:Timeout waiting for Steam callback\n");
    return 1;
  }
  if (*result != steam::kResultOk) {
    write_err("UNSUB_ERROR:Steam API error: " + describe_steam_result(*result) + "\n");
    return 1;
  }
  write_out("UNSUB_OK\n");
  return 0;
}

}  // namespace aslt
