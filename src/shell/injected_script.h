#pragma once
namespace aslt {
// The script injected at document start in the top frame: the global script API `window.__ASLT__`
// (invoke, listen, window) and the title bar's drag handling.
extern const char* const kInjectedScript;
}  // namespace aslt
