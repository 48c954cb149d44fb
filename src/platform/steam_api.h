#pragma once
// The Steam client library's flat C interface, as far as the Workshop helper uses it: the fifteen functions, the
// handles they pass around and the records they fill. The library is loaded at run time (load_steam_api), so
// nothing links against it and a machine without Steam still runs the program.
#include <cstddef>
#include <cstdint>
#include <string>

#include "util/result.h"

namespace aslt::steam {

using Pipe = int32_t;          // the connection to the Steam client whose callbacks we run
using CallHandle = uint64_t;   // an asynchronous call in flight
using QueryHandle = uint64_t;  // a Workshop query
using ItemId = uint64_t;       // a Workshop item

// CreateQueryUGCDetailsRequest's answer when no query could be made.
inline constexpr QueryHandle kNoQuery = ~QueryHandle{0};
// Callback id that announces a completed asynchronous call.
inline constexpr int kCallCompletedCallback = 703;
// Result code for success in every record.
inline constexpr int32_t kResultOk = 1;
// Room InitFlat may fill with an error message.
inline constexpr size_t kInitErrorSize = 1024;
// Room given to GetQueryUGCPreviewURL.
inline constexpr uint32_t kPreviewUrlSize = 4096;

// One pending callback, as GetNextCallback hands it out. The parameter block stays valid until FreeLastCallback.
struct CallbackMessage {
  int32_t user;
  int32_t callback_id;
  uint8_t* param;
  int32_t param_size;
};

// The parameter block of callback 703: which call completed, and the id and size of its result record.
struct CallCompleted {
  CallHandle call;
  int32_t result_callback_id;
  uint32_t result_size;
};

// Result record of SendQueryUGCRequest.
struct QueryCompleted {
  QueryHandle query;
  int32_t result;
  uint32_t returned_results;
  uint32_t total_matching_results;
  bool cached;
  char next_cursor[256];
};

// Result record of UnsubscribeItem; the item id follows the result code.
struct UnsubscribeCompleted {
  int32_t result;
  ItemId item;
};

inline constexpr size_t kTitleSize = 129;
inline constexpr size_t kDescriptionSize = 8000;

// What GetQueryUGCResult writes for one item. Only the leading fields are read here; the library fills many more
// after them, so the record carries a reserve that holds all of it.
struct ItemDetails {
  ItemId item;
  int32_t result;
  int32_t file_type;
  uint32_t creator_app;
  uint32_t consumer_app;
  char title[kTitleSize];              // NUL-terminated when it fits
  char description[kDescriptionSize];  // likewise
  alignas(8) unsigned char reserve[8192];
};

using InitFlatFn = int (*)(char* error_message);  // 0 means initialised; error_message has kInitErrorSize bytes
using ManualDispatchInitFn = void (*)();
using GetPipeFn = Pipe (*)();
using RunFrameFn = void (*)(Pipe pipe);
using GetNextCallbackFn = bool (*)(Pipe pipe, CallbackMessage* message);
using FreeLastCallbackFn = void (*)(Pipe pipe);
using GetCallResultFn = bool (*)(Pipe pipe, CallHandle call, void* record, int record_size, int expected_callback,
                                 bool* io_failed);
using UgcInterfaceFn = void* (*)();
using CreateDetailsQueryFn = QueryHandle (*)(void* ugc, ItemId* items, uint32_t count);
using SendQueryFn = CallHandle (*)(void* ugc, QueryHandle query);
using GetQueryResultFn = bool (*)(void* ugc, QueryHandle query, uint32_t index, ItemDetails* details);
using GetPreviewUrlFn = bool (*)(void* ugc, QueryHandle query, uint32_t index, char* url, uint32_t url_size);
using ReleaseQueryFn = bool (*)(void* ugc, QueryHandle query);
using UnsubscribeFn = CallHandle (*)(void* ugc, ItemId item);
using ShutdownFn = void (*)();

// The library's functions; every member is set once loading succeeded.
struct SteamApi {
  InitFlatFn init_flat = nullptr;                      // SteamAPI_InitFlat
  ManualDispatchInitFn manual_dispatch_init = nullptr;  // SteamAPI_ManualDispatch_Init
  GetPipeFn get_pipe = nullptr;                        // SteamAPI_GetHSteamPipe
  RunFrameFn run_frame = nullptr;                      // SteamAPI_ManualDispatch_RunFrame
  GetNextCallbackFn next_callback = nullptr;           // SteamAPI_ManualDispatch_GetNextCallback
  FreeLastCallbackFn free_last_callback = nullptr;     // SteamAPI_ManualDispatch_FreeLastCallback
  GetCallResultFn call_result = nullptr;               // SteamAPI_ManualDispatch_GetAPICallResult
  UgcInterfaceFn ugc = nullptr;                        // SteamAPI_SteamUGC_v021
  CreateDetailsQueryFn create_details_query = nullptr;  // SteamAPI_ISteamUGC_CreateQueryUGCDetailsRequest
  SendQueryFn send_query = nullptr;                    // SteamAPI_ISteamUGC_SendQueryUGCRequest
  GetQueryResultFn query_result = nullptr;             // SteamAPI_ISteamUGC_GetQueryUGCResult
  GetPreviewUrlFn preview_url = nullptr;               // SteamAPI_ISteamUGC_GetQueryUGCPreviewURL
  ReleaseQueryFn release_query = nullptr;              // SteamAPI_ISteamUGC_ReleaseQueryUGCRequest
  UnsubscribeFn unsubscribe = nullptr;                 // SteamAPI_ISteamUGC_UnsubscribeItem
  ShutdownFn shutdown = nullptr;                       // SteamAPI_Shutdown
};

// Loads the library by name through the normal library search path and looks up all fifteen functions. Fails with
// the loader's message when the library cannot be loaded or lacks one of them. The library is never unloaded.
Result<SteamApi> load_steam_api(const std::string& library_name = "libsteam_api.so");

}  // namespace aslt::steam
