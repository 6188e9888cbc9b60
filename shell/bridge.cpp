#include "bridge.h"

#include <exception>
#include <memory>
#include <optional>

#include "bridge_js.h"
#include "bridge_world_js.h"
#include "core/config.h"
#include "core/navigation.h"
#include "core/worker.h"

namespace tg {
namespace {

constexpr const char* kChannel = "tallyglass";
// The script world that alone holds the token and the message channel.
constexpr const char* kWorld = "tallyglass-bridge";

// Commands side by side, and how many more may wait: start_ollama holds a
// thread for up to 30 s and a pull for a whole download.
constexpr size_t kWorkerThreads = 4;
constexpr size_t kWorkerLine = 32;
constexpr const char* kBridgeBusy = "bridge busy: too many calls in progress";

struct Bridge {
  WebKitWebView* view;
  std::string token;
  CommandTable table;
  Worker worker{kWorkerThreads, kWorkerLine};
};

// A command's answer on its way from the worker back to the UI thread.
struct PendingReply {
  WebKitScriptMessageReply* reply;
  JSCContext* context;
  RoutedCall call;
  Outcome outcome;

  PendingReply(WebKitScriptMessageReply* r, JSCContext* c, RoutedCall routed)
      : reply(webkit_script_message_reply_ref(r)),
        context(JSC_CONTEXT(g_object_ref(c))),
        call(std::move(routed)) {}
  ~PendingReply() {
    webkit_script_message_reply_unref(reply);
    g_object_unref(context);
  }
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;
};

gboolean send_reply_cb(gpointer data) {
  std::unique_ptr<PendingReply> pending(static_cast<PendingReply*>(data));
  if (pending->outcome.ok) {
    JSCValue* value = jsc_value_new_string(pending->context, pending->outcome.text.c_str());
    webkit_script_message_reply_return_value(pending->reply, value);
    g_object_unref(value);
  } else {
    webkit_script_message_reply_return_error_message(pending->reply, pending->outcome.text.c_str());
  }
  return G_SOURCE_REMOVE;
}

// Hands a message to the worker; the failure to answer with when it cannot.
std::optional<std::string> dispatch(Bridge& bridge, JSCValue* message, WebKitScriptMessageReply* reply) {
  // Only our own script world has the channel and it runs only in top-level
  // pages of the asset origin; the page address is checked as well.
  const gchar* page = webkit_web_view_get_uri(bridge.view);
  if (!page || !is_asset_origin_uri(page) || !jsc_value_is_string(message)) return kBridgeRefused;
  gchar* text = jsc_value_to_string(message);
  std::string owned(text ? text : "");
  g_free(text);
  auto routed = route_message(bridge.table, owned, bridge.token);
  if (!routed.ok()) return routed.error();

  auto pending =
      std::make_unique<PendingReply>(reply, jsc_value_get_context(message), std::move(routed.value()));
  PendingReply* raw = pending.get();
  bool queued = bridge.worker.post([raw] {
    raw->outcome = run_call(raw->call);
    g_idle_add(send_reply_cb, raw);
  });
  if (!queued) return kBridgeBusy;
  pending.release();  // send_reply_cb owns it now
  return std::nullopt;
}

gboolean message_received_cb(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                             gpointer data) {
  // Nothing thrown may leave a toolkit callback.
  std::optional<std::string> failure;
  try {
    failure = dispatch(*static_cast<Bridge*>(data), message, reply);
  } catch (...) {
    failure = kBridgeRefused;
  }
  if (failure) webkit_script_message_reply_return_error_message(reply, failure->c_str());
  return TRUE;
}

void add_script(WebKitUserContentManager* content, const std::string& source, const char* world) {
  std::string allow = std::string(config::kOrigin) + "/*";
  const gchar* allow_list[] = {allow.c_str(), nullptr};
  WebKitUserScript* script =
      world ? webkit_user_script_new_for_world(
                  source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                  WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world, allow_list, nullptr)
            : webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                     WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
}

}  // namespace

bool install_bridge(WebKitWebView* view, WebKitUserContentManager* content, CommandTable table) noexcept {
  try {
    // Lives as long as the process: replies and workers may still refer to it.
    auto* bridge = new Bridge{view, make_launch_token(), std::move(table)};
    add_script(content, kBridgeScript, nullptr);
    add_script(content, render_bridge_script(kBridgeWorldScript, bridge->token), kWorld);

    std::string signal = std::string("script-message-with-reply-received::") + kChannel;
    g_signal_connect(content, signal.c_str(), G_CALLBACK(message_received_cb), bridge);
    // Registered in the bridge's world only: page scripts and frames, which
    // run in the main world, have no such channel.
    webkit_user_content_manager_register_script_message_handler_with_reply(content, kChannel, kWorld);
    return true;
  } catch (const std::exception& e) {
    g_printerr("The shell bridge could not be set up: %s\n", e.what());
    return false;
  }
}

}  // namespace tg
