// A stand-in for the Steam client library, loaded by the helper process in tests through LD_LIBRARY_PATH. It plays
// the scenario named in ASLTMM_FAKE_STEAM (flags separated by commas; none: everything succeeds) and appends one
// line per call to the file named in ASLTMM_FAKE_STEAM_LOG. ASLTMM_FAKE_STEAM_PREVIEW replaces the preview address.
//
// Flags: init_fail, hang_init, no_ugc, create_fail, call_failed, io_failure, no_result, result_not_ok, no_answer,
// late (the answer comes 10 s after the request), noise (own lines on both outputs and an unrelated callback
// first), no_preview, unterminated (every text fills its whole buffer without a NUL, and the title starts with a
// byte that is not UTF-8).
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "platform/steam_api.h"

using namespace aslt::steam;

namespace {

using Clock = std::chrono::steady_clock;

// Fixed handles the fake hands out; incoming pipe, query and call values are compared with them,
// so a value the caller was not given leads to a failure or a log line.
constexpr Pipe kPipe = 7;
constexpr QueryHandle kQuery = 66;
constexpr CallHandle kQueryCall = 4097, kUnsubscribeCall = 8194;
// Callback ids of the result records; record_size and GetAPICallResult pick the record type from
// them.
constexpr int kQueryCompletedId = 3401, kUnsubscribeCompletedId = 1315, kUnrelatedId = 304;

// Only its address matters: SteamUGC_v021 returns it, and our_interface compares every passed
// interface pointer against it.
int ugc_object;

// Writes "(unset)" rather than nothing, so the log tells a missing variable apart from an empty
// one.
std::string env_text(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "(unset)";
}

// Read once, on first use: the load-time hook below runs before this file's other globals are constructed.
struct Setup {
  std::set<std::string> flags;
  std::string log_path;
  std::string preview = "https://images.example/fake-preview.png";
  Setup() {
    if (const char* log = std::getenv("ASLTMM_FAKE_STEAM_LOG")) log_path = log;
    if (const char* url = std::getenv("ASLTMM_FAKE_STEAM_PREVIEW")) preview = url;
    const char* scenario_text = std::getenv("ASLTMM_FAKE_STEAM");
    std::stringstream scenario(scenario_text ? scenario_text : "");
    // Splitting on commas: an unset or empty scenario yields no flags and "late,noise" yields two;
    // names that no flag() call asks for have no effect.
    for (std::string f; std::getline(scenario, f, ',');) flags.insert(f);
  }
};
// A function-local static, built on its first call from whichever code comes first, on_load
// included.
Setup& setup() {
  static Setup s;
  return s;
}

bool flag(const char* name) { return setup().flags.count(name) > 0; }

// The file is opened in append mode and closed for each line, so every line reaches the file at
// once even if the process later hangs or is killed; with no log path, or if opening fails,
// nothing is written.
void log_call(const std::string& line) {
  if (setup().log_path.empty()) return;
  if (FILE* f = std::fopen(setup().log_path.c_str(), "a")) {
    std::fprintf(f, "%s\n", line.c_str());
    std::fclose(f);
  }
}

// What the environment held when the library was loaded: the app id must be set before.
__attribute__((constructor)) void on_load() {
  // Its log line creates the log file as soon as the library is loaded, even if no function is
  // called later.
  log_call("load SteamAppId=" + env_text("SteamAppId") + " SteamGameId=" + env_text("SteamGameId"));
}

// A call whose completion the first RunFrame at or after `due` posts.
struct Pending {
  CallHandle call;
  int callback_id;  // of the result record
  Clock::time_point due;
};
std::vector<Pending> scheduled;
std::deque<std::pair<int, CallCompleted>> ready;  // callback id and, for 703, its parameter block
CallCompleted current;                             // the block handed out until FreeLastCallback
bool delivered_unrelated = false;

void schedule(CallHandle call, int callback_id) {
  // With no_answer the completion is never posted, so the caller's wait for it never ends on its
  // own.
  if (flag("no_answer")) return;
  auto delay = flag("late") ? std::chrono::milliseconds(10000) : std::chrono::milliseconds(0);
  scheduled.push_back({call, callback_id, Clock::now() + delay});
}

uint32_t record_size(int callback_id) {
  // Every id other than the query's, the unrelated one included, maps to the unsubscribe record's
  // size.
  return callback_id == kQueryCompletedId ? sizeof(QueryCompleted) : sizeof(UnsubscribeCompleted);
}

bool our_interface(void* ugc) {
  if (ugc == &ugc_object) return true;
  // The log line lets a test see that a foreign interface pointer was passed, beyond the failing
  // return value.
  log_call("wrong interface");
  return false;
}

void fill_unterminated(char* buffer, size_t size, char c) { std::memset(buffer, c, size); }

}  // namespace

extern "C" {

int SteamAPI_InitFlat(char* error_message) {
  log_call("InitFlat");
  if (flag("noise")) {
    std::fputs("[S_API] SteamAPI_Init(): loaded the fake client\n{not json\n", stdout);
    std::fflush(stdout);
    std::fputs("[S_API] fake client: warming up\n", stderr);
  }
  // hang_init is checked before init_fail, so with both set the call sleeps 120 s and then fails.
  if (flag("hang_init")) std::this_thread::sleep_for(std::chrono::seconds(120));
  if (flag("init_fail")) {
    // A non-zero return signals failure, with the message written into the caller's buffer of
    // kInitErrorSize bytes.
    std::snprintf(error_message, kInitErrorSize, "fake: no Steam client");
    return 1;
  }
  return 0;
}

void SteamAPI_ManualDispatch_Init() { log_call("ManualDispatch_Init"); }

Pipe SteamAPI_GetHSteamPipe() {
  log_call("GetHSteamPipe");
  return kPipe;
}

void SteamAPI_ManualDispatch_RunFrame(Pipe pipe) {
  if (pipe != kPipe) log_call("RunFrame on a wrong pipe");
  if (flag("noise") && !delivered_unrelated) {
    delivered_unrelated = true;
    // Queued before any completion this frame adds, so the unrelated callback is the first one the
    // caller sees.
    ready.push_back({kUnrelatedId, {}});
  }
  auto now = Clock::now();
  for (auto it = scheduled.begin(); it != scheduled.end();) {
    if (it->due > now) {
      ++it;
      continue;
    }
    // Due completions move over in scheduling order; a late one stays in scheduled until a
    // RunFrame after its 10 s have passed.
    ready.push_back({kCallCompletedCallback, CallCompleted{it->call, it->callback_id, record_size(it->callback_id)}});
    it = scheduled.erase(it);
  }
}

bool SteamAPI_ManualDispatch_GetNextCallback(Pipe pipe, CallbackMessage* message) {
  if (pipe != kPipe || ready.empty()) return false;
  // Peeks without popping: until FreeLastCallback, every call returns the same message.
  auto [id, block] = ready.front();
  // The block is copied into the global so the pointer in the message stays valid after this
  // returns.
  current = block;
  log_call("GetNextCallback " + std::to_string(id));
  *message = CallbackMessage{1, id, reinterpret_cast<uint8_t*>(&current), static_cast<int32_t>(sizeof current)};
  return true;
}

void SteamAPI_ManualDispatch_FreeLastCallback(Pipe pipe) {
  log_call("FreeLastCallback");
  if (pipe == kPipe && !ready.empty()) ready.pop_front();
}

bool SteamAPI_ManualDispatch_GetAPICallResult(Pipe pipe, CallHandle call, void* record, int record_size_given,
                                              int expected_callback, bool* io_failed) {
  log_call("GetAPICallResult " + std::to_string(call) + " " + std::to_string(expected_callback) + " " +
           std::to_string(record_size_given));
  // The passed size must equal the record size for the expected id, e.g. sizeof(QueryCompleted)
  // for the query's id; otherwise nothing is written.
  if (pipe != kPipe || record_size_given != static_cast<int>(record_size(expected_callback))) return false;
  *io_failed = flag("io_failure");
  // io_failure only raises *io_failed, the record is still filled and true returned; call_failed
  // swaps kResultOk for another result code.
  int32_t result = flag("call_failed") ? 2 : kResultOk;
  // Answered whether or not the completion has been posted yet; only the two pairs of call handle
  // and callback id this fake issues yield a record.
  if (call == kQueryCall && expected_callback == kQueryCompletedId) {
    QueryCompleted done{};
    done.query = kQuery;
    done.result = result;
    done.returned_results = flag("no_result") ? 0 : 1;
    done.total_matching_results = done.returned_results;
    std::memcpy(record, &done, sizeof done);
    return true;
  }
  if (call == kUnsubscribeCall && expected_callback == kUnsubscribeCompletedId) {
    UnsubscribeCompleted done{result, 0};
    std::memcpy(record, &done, sizeof done);
    return true;
  }
  return false;
}

void* SteamAPI_SteamUGC_v021() {
  log_call("SteamUGC_v021");
  return flag("no_ugc") ? nullptr : &ugc_object;
}

QueryHandle SteamAPI_ISteamUGC_CreateQueryUGCDetailsRequest(void* ugc, ItemId* items, uint32_t count) {
  std::string ids;
  // The ids are logged before any check, so refused requests show up too; items 5 and 7 log
  // "CreateQueryUGCDetailsRequest 5,7".
  for (uint32_t i = 0; i < count; ++i) ids += (i ? "," : "") + std::to_string(items[i]);
  log_call("CreateQueryUGCDetailsRequest " + ids);
  if (!our_interface(ugc) || flag("create_fail")) return kNoQuery;
  return kQuery;
}

CallHandle SteamAPI_ISteamUGC_SendQueryUGCRequest(void* ugc, QueryHandle query) {
  log_call("SendQueryUGCRequest " + std::to_string(query));
  if (!our_interface(ugc) || query != kQuery) return 0;
  // The handle is returned even under no_answer, since only the completion is withheld.
  schedule(kQueryCall, kQueryCompletedId);
  return kQueryCall;
}

bool SteamAPI_ISteamUGC_GetQueryUGCResult(void* ugc, QueryHandle query, uint32_t index, ItemDetails* details) {
  log_call("GetQueryUGCResult " + std::to_string(query) + " " + std::to_string(index));
  // Only index 0 exists, matching the single returned result the query record reports.
  if (!our_interface(ugc) || query != kQuery || index != 0) return false;
  std::memset(details, 0, sizeof *details);
  details->item = 123;
  details->result = flag("result_not_ok") ? 9 : kResultOk;
  if (flag("unterminated")) {
    fill_unterminated(details->title, sizeof details->title, 'T');
    details->title[0] = '\xff';
    fill_unterminated(details->description, sizeof details->description, 'd');
  } else {
    std::snprintf(details->title, sizeof details->title, "Fake Item");
    std::snprintf(details->description, sizeof details->description, "Line one\n\"Two\" \xe6\xb1\x89\xe5\xad\x97");
  }
  return true;
}

bool SteamAPI_ISteamUGC_GetQueryUGCPreviewURL(void* ugc, QueryHandle query, uint32_t index, char* url,
                                              uint32_t url_size) {
  log_call("GetQueryUGCPreviewURL " + std::to_string(query) + " " + std::to_string(index) + " " +
           std::to_string(url_size));
  if (!our_interface(ugc) || query != kQuery || index != 0 || flag("no_preview")) return false;
  // snprintf truncates to url_size - 1 bytes and terminates; the size is logged so tests can check
  // the buffer the caller offered.
  if (flag("unterminated")) fill_unterminated(url, url_size, 'u');
  else std::snprintf(url, url_size, "%s", setup().preview.c_str());
  return true;
}

bool SteamAPI_ISteamUGC_ReleaseQueryUGCRequest(void* ugc, QueryHandle query) {
  log_call("ReleaseQueryUGCRequest " + std::to_string(query));
  return our_interface(ugc) && query == kQuery;
}

CallHandle SteamAPI_ISteamUGC_UnsubscribeItem(void* ugc, ItemId item) {
  log_call("UnsubscribeItem " + std::to_string(item));
  // The item id is not checked: any id gets a scheduled completion and the fixed call handle.
  if (!our_interface(ugc)) return 0;
  schedule(kUnsubscribeCall, kUnsubscribeCompletedId);
  return kUnsubscribeCall;
}

#ifndef ASLT_FAKE_STEAM_INCOMPLETE
// Left out when ASLT_FAKE_STEAM_INCOMPLETE is defined, so such a build lacks this export.
void SteamAPI_Shutdown() { log_call("Shutdown"); }
#endif

}  // extern "C"

// Each function must have the type the helper calls it through.
static_assert(std::is_same_v<decltype(&SteamAPI_InitFlat), InitFlatFn>);
static_assert(std::is_same_v<decltype(&SteamAPI_ManualDispatch_Init), ManualDispatchInitFn>);
static_assert(std::is_same_v<decltype(&SteamAPI_GetHSteamPipe), GetPipeFn>);
static_assert(std::is_same_v<decltype(&SteamAPI_ManualDispatch_RunFrame), RunFrameFn>);
static_assert(std::is_same_v<decltype(&SteamAPI_ManualDispatch_GetNextCallback), GetNextCallbackFn>);
static_assert(std::is_same_v<decltype(&SteamAPI_ManualDispatch_FreeLastCallback), FreeLastCallbackFn>);
static_assert(std::is_same_v<decltype(&SteamAPI_ManualDispatch_GetAPICallResult), GetCallResultFn>);
static_assert(std::is_same_v<decltype(&SteamAPI_SteamUGC_v021), UgcInterfaceFn>);
static_assert(std::is_same_v<decltype(&SteamAPI_ISteamUGC_CreateQueryUGCDetailsRequest), CreateDetailsQueryFn>);
static_assert(std::is_same_v<decltype(&SteamAPI_ISteamUGC_SendQueryUGCRequest), SendQueryFn>);
static_assert(std::is_same_v<decltype(&SteamAPI_ISteamUGC_GetQueryUGCResult), GetQueryResultFn>);
static_assert(std::is_same_v<decltype(&SteamAPI_ISteamUGC_GetQueryUGCPreviewURL), GetPreviewUrlFn>);
static_assert(std::is_same_v<decltype(&SteamAPI_ISteamUGC_ReleaseQueryUGCRequest), ReleaseQueryFn>);
static_assert(std::is_same_v<decltype(&SteamAPI_ISteamUGC_UnsubscribeItem), UnsubscribeFn>);
#ifndef ASLT_FAKE_STEAM_INCOMPLETE
static_assert(std::is_same_v<decltype(&SteamAPI_Shutdown), ShutdownFn>);
#endif
