/*
 * Opens the Steam client library with dlopen and fills a SteamApi table by looking up each
 * flat-interface symbol with dlsym, stopping at the first one the library lacks. A failed load
 * reports the loader's own message when it gives one, else a fallback naming the library; a
 * missing symbol is reported by its name.
 */
#include <dlfcn.h>

#include "platform/steam_api.h"

namespace aslt::steam {
namespace {

// dlerror hands back the pending loader error and clears it, so this is read right after the
// failed dlopen; with nothing pending the fallback text is used.
std::string loader_error(const std::string& fallback) {
  const char* message = dlerror();
  return message ? std::string(message) : fallback;
}

// Looks one function up; false when the library lacks it.
template <typename Fn>
bool bind(void* library, const char* symbol, Fn& slot, std::string& missing) {
  // Clears any earlier loader error before the lookup; a null address counts as missing, and the
  // symbol's name is left in `missing` for the caller's message.
  dlerror();
  void* address = dlsym(library, symbol);
  if (!address) {
    missing = symbol;
    return false;
  }
  // The untyped address is cast to the function-pointer type the slot holds, as the POSIX dlsym
  // interface expects for functions.
  slot = reinterpret_cast<Fn>(address);
  return true;
}

}  // namespace

Result<SteamApi> load_steam_api(const std::string& library_name) {
  // Clears errors left by earlier loader calls so loader_error reports only this dlopen; RTLD_NOW
  // resolves every symbol at load, so unmet dependencies fail here rather than at a first call.
  dlerror();
  // Kept loaded for the rest of the process: the library starts threads of its own and does not expect to unload.
  void* library = dlopen(library_name.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) return make_error(loader_error("cannot load " + library_name));
  SteamApi api;
  std::string missing;
  // The && chain stops at the first failed bind, so `missing` names just that symbol and later
  // members stay null; the table is returned only when all fifteen resolved.
  bool all = bind(library, "SteamAPI_InitFlat", api.init_flat, missing) &&
             bind(library, "SteamAPI_ManualDispatch_Init", api.manual_dispatch_init, missing) &&
             bind(library, "SteamAPI_GetHSteamPipe", api.get_pipe, missing) &&
             bind(library, "SteamAPI_ManualDispatch_RunFrame", api.run_frame, missing) &&
             bind(library, "SteamAPI_ManualDispatch_GetNextCallback", api.next_callback, missing) &&
             bind(library, "SteamAPI_ManualDispatch_FreeLastCallback", api.free_last_callback, missing) &&
             bind(library, "SteamAPI_ManualDispatch_GetAPICallResult", api.call_result, missing) &&
             bind(library, "SteamAPI_SteamUGC_v021", api.ugc, missing) &&
             bind(library, "SteamAPI_ISteamUGC_CreateQueryUGCDetailsRequest", api.create_details_query, missing) &&
             bind(library, "SteamAPI_ISteamUGC_SendQueryUGCRequest", api.send_query, missing) &&
             bind(library, "SteamAPI_ISteamUGC_GetQueryUGCResult", api.query_result, missing) &&
             bind(library, "SteamAPI_ISteamUGC_GetQueryUGCPreviewURL", api.preview_url, missing) &&
             bind(library, "SteamAPI_ISteamUGC_ReleaseQueryUGCRequest", api.release_query, missing) &&
             bind(library, "SteamAPI_ISteamUGC_UnsubscribeItem", api.unsubscribe, missing) &&
             bind(library, "SteamAPI_Shutdown", api.shutdown, missing);
  if (!all) return make_error(library_name + " lacks " + missing);
  return api;
}

}  // namespace aslt::steam
