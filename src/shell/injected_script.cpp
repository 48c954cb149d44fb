/*
 * Holds the JavaScript source that the shell injects at document start. The script defines a
 * frozen window.__ASLT__ object. Its invoke posts a JSON message and unwraps the shell's reply
 * envelope. Its listen stores callbacks that the shell reaches by evaluating
 * window.__ASLT_DELIVER__.
 */
#include "shell/injected_script.h"

namespace aslt {

// The guard at the top skips subframes and any second run. invoke rejects before posting when the
// body cannot be serialized, for example a cyclic args object, and turns {ok:false} into a
// rejection with the error value. deliver loops over a copy of the callbacks, so unsubscribing
// during delivery is harmless, and a throwing callback is logged without stopping the rest. The
// mousedown listener is registered for the capture phase, so it sees the press before handlers on
// the page's elements.
const char* const kInjectedScript = R"JS((function () {
  'use strict';
  if (window !== window.top || window.__ASLT__) return;
  const channel = window.webkit.messageHandlers.aslt;
  const post = (message) => channel.postMessage(JSON.stringify(message));
  const listeners = new Map();
  let nextId = 1;

  function invoke(name, args) {
    let body;
    try {
      body = { kind: 'invoke', cmd: String(name), args: args === undefined || args === null ? {} : args };
      JSON.stringify(body);
    } catch (e) {
      return Promise.reject(String(e));
    }
    return post(body).then((text) => {
      const envelope = JSON.parse(text);
      if (envelope.ok) return envelope.value;
      throw envelope.error;
    });
  }

  function listen(event, callback) {
    const id = nextId++;
    let forEvent = listeners.get(event);
    if (!forEvent) {
      forEvent = new Map();
      listeners.set(event, forEvent);
    }
    forEvent.set(id, callback);
    return Promise.resolve(() => {
      const current = listeners.get(event);
      if (current) current.delete(id);
    });
  }

  function deliver(event, payload) {
    const forEvent = listeners.get(event);
    if (!forEvent) return;
    for (const callback of Array.from(forEvent.values())) {
      try {
        callback({ event, payload });
      } catch (e) {
        console.error(e);
      }
    }
  }

  Object.defineProperty(window, '__ASLT_DELIVER__', { value: deliver });
  Object.defineProperty(window, '__ASLT__', {
    value: Object.freeze({ invoke, listen, window: Object.freeze({ label: 'main' }) }),
  });

  // The frameless window moves when the title bar (class "titlebar", its buttons excluded) is pressed.
  window.addEventListener('mousedown', (e) => {
    if (e.button !== 0 || !(e.target instanceof Element)) return;
    if (!e.target.closest('.titlebar')) return;
    if (e.target.closest('button, a, input, select, textarea')) return;
    e.preventDefault();
    post({ kind: 'drag' });
  }, true);

  // Dropped files reach the page through the shell's events; the view itself never opens them.
  window.addEventListener('dragover', (e) => e.preventDefault());
  window.addEventListener('drop', (e) => e.preventDefault());
})();)JS";

}  // namespace aslt
