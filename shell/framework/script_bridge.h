// The script bridge between a window's top-frame page and the native commands.
//
// WebKitGTK's message handlers are visible to every frame and cannot tell frames apart, so the
// bridge answers only calls that carry a per-process secret. Only the framework's own top-frame
// script holds it, and only in documents of the app origin; it exposes
// `window.__NIMBRA_BRIDGE__.invoke(command, args)`, a promise that rejects with a plain text, and
// `window.__NIMBRA_BRIDGE__.downloadOutcome(address)`, how a download the page started ended.
#pragma once

#include <string>

typedef struct _WebKitUserContentManager WebKitUserContentManager;

namespace nimbra::framework {

class Application;
class Window;

// The message handler's name (window.webkit.messageHandlers.<name>).
inline constexpr const char* kBridgeHandlerName = "nimbra";

// The bridge's top-frame script; with `page_drops` it also hands files dropped on the page to
// the page's own drop handlers.
std::string bridge_script(const std::string& secret, bool page_drops);

// Adds the bridge script and its message handler to a web view's content manager.
void attach_script_bridge(Application& app, Window& window, WebKitUserContentManager* content, bool page_drops);

}  // namespace nimbra::framework
