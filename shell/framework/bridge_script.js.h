// The bridge's top-frame script; @ORIGIN@, @SECRET@ and @PAGE_DROPS@ are filled in per process.
#pragma once

#include <string_view>

namespace nimbra::framework {

// The framework's own calls that the script makes (the member `internal` of its messages).
inline constexpr std::string_view kTakeDroppedFiles = "take_dropped_files";
// The script writes these names out itself rather than taking them from these constants, so each
// must stay equal to the literal the script sends in its internal messages.
inline constexpr std::string_view kDownloadOutcome = "download_outcome";

// The script installs the bridge only in documents of the filled-in origin, and only once. Every
// message it posts to the nimbra handler carries the secret, and rejections reach the page as
// plain strings. invoke sends {} when args are undefined. The frozen object is defined as a
// non-writable window property. @PAGE_DROPS@ is pasted into the code as it stands, so it must be a
// JavaScript expression. The capturing drop handler stops the original drop and dispatches a new
// one at the same target with whatever files could be fetched. The WeakSet lets that new event
// pass, and a rejected file request leaves the drop unanswered.
inline constexpr const char* kBridgeScriptTemplate = R"js((() => {
  'use strict';
  // Only the app's own documents get the bridge; any other page in the window gets nothing.
  if (location.origin !== '@ORIGIN@' || window.__NIMBRA_BRIDGE__) return;
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.nimbra;
  if (!handler) return;
  const post = handler.postMessage.bind(handler);
  const secret = '@SECRET@';
  const plainText = (e) => Promise.reject(e && typeof e.message === 'string' ? e.message : String(e));

  const call = (message) => {
    try {
      return post(Object.assign({ secret }, message)).catch(plainText);
    } catch (e) {
      return plainText(e);
    }
  };
  const invoke = (command, args) => call({ command: String(command), args: args === undefined ? {} : args });
  // How the download of `address` that this page started ended, once it has: saved under a name
  // ({ saved: true, name }) or not ({ saved: false, message }, the first line of the window's
  // message about it).
  const downloadOutcome = (address) => call({ internal: 'download_outcome', address: String(address) });
  Object.defineProperty(window, '__NIMBRA_BRIDGE__', { value: Object.freeze({ invoke, downloadOutcome }) });

  if (!@PAGE_DROPS@) return;
  // WebKitGTK hands pages no dropped files: take the page's drop, fetch the files the window
  // captured, and dispatch the drop again at the same target with them.
  const redispatched = new WeakSet();
  window.addEventListener('drop', (e) => {
    if (redispatched.has(e)) return;
    e.preventDefault();
    e.stopImmediatePropagation();
    const target = e.target;
    const init = {
      bubbles: true, cancelable: true, composed: true,
      clientX: e.clientX, clientY: e.clientY, screenX: e.screenX, screenY: e.screenY,
      ctrlKey: e.ctrlKey, shiftKey: e.shiftKey, altKey: e.altKey, metaKey: e.metaKey,
    };
    post({ secret, internal: 'take_dropped_files' }).then(async (files) => {
      const data = new DataTransfer();
      for (const f of files) {
        try {
          const response = await fetch(f.url);
          if (!response.ok) continue;
          const bytes = await response.blob();
          data.items.add(new File([bytes], f.name, { type: f.type }));
        } catch (_) { /* a file that cannot be read is left out */ }
      }
      const again = new DragEvent('drop', Object.assign(init, { dataTransfer: data }));
      redispatched.add(again);
      target.dispatchEvent(again);
    }, () => {});
  }, true);
  // Where no drop target of the page takes the drag, it is refused, so that a dropped file never
  // replaces the page.
  window.addEventListener('dragover', (e) => {
    if (e.defaultPrevented) return;
    e.preventDefault();
    if (e.dataTransfer) e.dataTransfer.dropEffect = 'none';
  });
})();
)js";

}  // namespace nimbra::framework
