/*
 * Connects a window's top-frame page to native commands through a WebKit script message handler
 * that can reply. attach_script_bridge injects the script built by bridge_script, which carries a
 * per-process secret, then registers the handler and connects on_message with a BridgeTarget that
 * lives as long as the signal connection. on_message refuses any message without the secret or
 * from a page outside the app origin, answers the framework's internal calls itself, and turns
 * every other message into an Invocation dispatched to the Application. A dispatched command's
 * answer goes through a shared PendingReply, posted to the main loop.
 */
#include "framework/script_bridge.h"

#include <webkit2/webkit2.h>

#include <memory>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "framework/application.h"
#include "framework/assets.h"
#include "framework/bridge_script.js.h"
#include "framework/download_outcomes.h"
#include "framework/file_drops.h"
#include "framework/invocation.h"
#include "framework/permissions.h"
#include "framework/random_token.h"
#include "framework/window.h"

namespace nimbra::framework {
namespace {

// Made once, on first use; every window's script gets this same value and every message is checked
// against it for the life of the process.
const std::string& process_secret() {
  static const std::string secret = random_token();
  return secret;
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  // The search resumes after the inserted text, so a replacement that itself contains `from` is
  // not replaced again.
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

// One call waiting for its answer; the reply is given on the main loop.
struct PendingReply {
  WebKitScriptMessageReply* reply;
  JSCContext* js;
  std::string command;

  // Takes its own references on the reply and the JS context, so both stay valid after the signal
  // handler has returned; the destructor releases them.
  PendingReply(WebKitScriptMessageReply* r, JSCContext* c, std::string name)
      : reply(webkit_script_message_reply_ref(r)), js(JSC_CONTEXT(g_object_ref(c))), command(std::move(name)) {}
  ~PendingReply() {
    webkit_script_message_reply_unref(reply);
    g_object_unref(js);
  }

  // A Resolved answer's JSON text becomes a value in the page's own context, a Rejected one
  // becomes an error message, and any other alternative is reported as an unknown command, e.g.
  // "command foo not found".
  void answer(const Answer& answer) const {
    if (const auto* resolved = std::get_if<Resolved>(&answer)) {
      JSCValue* value = jsc_value_new_from_json(js, resolved->json_text.c_str());
      webkit_script_message_reply_return_value(reply, value);
      g_object_unref(value);
    } else if (const auto* rejected = std::get_if<Rejected>(&answer)) {
      webkit_script_message_reply_return_error_message(reply, rejected->message.c_str());
    } else {
      webkit_script_message_reply_return_error_message(reply, ("command " + command + " not found").c_str());
    }
  }
};

// Answers may come from any thread; the page always gets them on the main loop.
AnswerSink main_loop_sink(std::shared_ptr<PendingReply> pending) {
  // The Delivery's copy of the shared pointer keeps the PendingReply alive until the idle callback
  // has run once; the destroy notify then frees the Delivery and drops that copy.
  return [pending = std::move(pending)](Answer answer) {
    struct Delivery {
      std::shared_ptr<PendingReply> pending;
      Answer answer;
    };
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        +[](gpointer data) -> gboolean {
          const auto* delivery = static_cast<Delivery*>(data);
          delivery->pending->answer(delivery->answer);
          return G_SOURCE_REMOVE;
        },
        new Delivery{pending, std::move(answer)}, +[](gpointer data) { delete static_cast<Delivery*>(data); });
  };
}

// The member `name` of a message when it is a text.
std::optional<std::string> text_member(JSCValue* object, const char* name) {
  // The property comes back as a new reference, even when absent, hence the unref; an absent or
  // non-text member gives nullopt.
  JSCValue* member = jsc_value_object_get_property(object, name);
  std::optional<std::string> text;
  if (jsc_value_is_string(member)) {
    gchar* chars = jsc_value_to_string(member);
    text = chars;
    g_free(chars);
  }
  g_object_unref(member);
  return text;
}

// Freed by the destroy notify given at connection time, so both pointers must outlive the signal
// connection.
struct BridgeTarget {
  Application* app;
  Window* window;
};

// Bytes sent as a typed array or array buffer arrive as raw bytes.
std::optional<RawBytes> raw_bytes(JSCValue* args) {
  gsize size = 0;
  const guint8* data = nullptr;
  if (jsc_value_is_typed_array(args)) {
    data = static_cast<const guint8*>(jsc_value_typed_array_get_data(args, nullptr));
    size = jsc_value_typed_array_get_size(args);  // in bytes, whatever the element type
  } else if (jsc_value_is_array_buffer(args)) {
    data = static_cast<const guint8*>(jsc_value_array_buffer_get_data(args, &size));
  } else {
    // Anything else is left to the caller, which reads it as JSON.
    return std::nullopt;
  }
  // The bytes are copied, so the payload does not depend on the JS value staying alive.
  return RawBytes(data, data + size);
}

// Every path replies and returns TRUE, telling WebKit the reply has been taken care of.
gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer data) {
  const auto* target = static_cast<BridgeTarget*>(data);
  auto refuse = [&](const char* text) {
    webkit_script_message_reply_return_error_message(reply, text);
    return TRUE;
  };
  // A non-object message gets the same text as one with a wrong secret, so the page cannot tell
  // which check failed.
  if (!jsc_value_is_object(message)) return refuse("invocation refused: not from the app's own page");
  const std::optional<std::string> secret = text_member(message, "secret");
  const bool genuine = secret && *secret == process_secret();
  // Read when the message arrives, so a navigation away from the app origin takes effect on the
  // next call.
  const std::string origin = target->window->current_origin();
  // Only the app's own top-frame documents hold the secret; a page of another origin that the
  // window may show never gets an answer either.
  if (!genuine || origin != kAppOrigin) return refuse("invocation refused: not from the app's own page");

  // The framework's own calls from its top-frame script.
  if (const std::optional<std::string> internal = text_member(message, "internal")) {
    if (*internal == kTakeDroppedFiles) {
      // Answered at once through a stack PendingReply, which releases its references when this
      // statement ends.
      PendingReply(reply, jsc_value_get_context(message), *internal).answer(Resolved{target->app->file_drops().take().dump()});
    } else if (*internal == kDownloadOutcome) {
      // The outcome may settle later, so the reply is shared into the callback; a message without
      // an address asks about the empty text.
      auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(message), *internal);
      target->app->download_outcomes().when_settled(
          text_member(message, "address").value_or(""), [pending](const std::optional<DownloadOutcome>& outcome) {
            if (outcome) pending->answer(Resolved{outcome->to_json().dump()});
            else pending->answer(Rejected{"nothing is known of this download"});
          });
    } else {
      refuse("invalid invocation: unknown internal call");
    }
    return TRUE;
  }

  std::optional<std::string> command_text = text_member(message, "command");
  if (!command_text) return refuse("invalid invocation: the command must be a text");
  std::string command = std::move(*command_text);

  // A null result from jsc_value_to_json below counts as unparsable, and the message is refused.
  JSCValue* args = jsc_value_object_get_property(message, "args");
  Payload payload;
  if (std::optional<RawBytes> bytes = raw_bytes(args)) {
    payload = std::move(*bytes);
  } else {
    gchar* json = jsc_value_to_json(args, 0);
    // Parsing without exceptions yields a discarded value for bad text instead of throwing.
    nlohmann::json parsed = json ? nlohmann::json::parse(json, nullptr, false) : nlohmann::json(nlohmann::json::value_t::discarded);
    g_free(json);
    // The framework's own commands take an object; an application's command reads whatever JSON
    // it is given in its own way (a value that is no object has no members).
    if (parsed.is_discarded() || (!parsed.is_object() && is_framework_command(command))) {
      // Released here because the early return skips the shared release below.
      g_object_unref(args);
      return refuse("invalid invocation: the arguments must be an object of JSON values");
    }
    payload = std::move(parsed);
  }
  g_object_unref(args);

  // The reply is posted to the main loop whatever thread answers, and the window's label and the
  // page's origin travel with the invocation.
  auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(message), command);
  target->app->dispatch(Invocation{std::move(command), std::move(payload), target->window->label(),
                                   Resolver(main_loop_sink(std::move(pending)))},
                        origin);
  return TRUE;
}

}  // namespace

std::string bridge_script(const std::string& secret, bool page_drops) {
  std::string source = kBridgeScriptTemplate;
  // The origin is written into the script before the secret; with page_drops false the text false
  // is written.
  replace_all(source, "@ORIGIN@", kAppOrigin);
  replace_all(source, "@SECRET@", secret);
  replace_all(source, "@PAGE_DROPS@", page_drops ? "true" : "false");
  return source;
}

void attach_script_bridge(Application& app, Window& window, WebKitUserContentManager* content, bool page_drops) {
  const std::string source = bridge_script(process_secret(), page_drops);
  // Top frame only, and at document start, so the bridge exists before any of the page's own
  // scripts run.
  WebKitUserScript* script =
      webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);

  // Registered in the default script world, under the same name as the signal's detail below, so
  // on_message sees only this handler's messages.
  webkit_user_content_manager_register_script_message_handler_with_reply(content, kBridgeHandlerName, nullptr);
  auto* target = new BridgeTarget{&app, &window};
  g_signal_connect_data(content, (std::string("script-message-with-reply-received::") + kBridgeHandlerName).c_str(),
                        G_CALLBACK(on_message), target,
                        +[](gpointer data, GClosure*) { delete static_cast<BridgeTarget*>(data); },
                        GConnectFlags(0));
}

}  // namespace nimbra::framework
