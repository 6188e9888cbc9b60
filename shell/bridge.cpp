#include "bridge.h"

#include <thread>

#include "bridge_js.h"
#include "core/config.h"
#include "core/navigation.h"

namespace tg {
namespace {

constexpr const char* kChannel = "tallyglass";

struct Bridge {
  WebKitWebView* view;
  std::string token;
  CommandTable table;
};

// A command's answer on its way from the worker back to the UI thread.
struct PendingReply {
  WebKitScriptMessageReply* reply;
  JSCContext* context;
  RoutedCall call;
  Outcome outcome;
};

gboolean send_reply_cb(gpointer data) {
  auto* pending = static_cast<PendingReply*>(data);
  if (pending->outcome.ok) {
    JSCValue* value = jsc_value_new_string(pending->context, pending->outcome.text.c_str());
    webkit_script_message_reply_return_value(pending->reply, value);
    g_object_unref(value);
  } else {
    webkit_script_message_reply_return_error_message(pending->reply, pending->outcome.text.c_str());
  }
  webkit_script_message_reply_unref(pending->reply);
  g_object_unref(pending->context);
  delete pending;
  return G_SOURCE_REMOVE;
}

gboolean message_received_cb(WebKitUserContentManager*, JSCValue* message,
                             WebKitScriptMessageReply* reply, gpointer data) {
  auto* bridge = static_cast<Bridge*>(data);
  // The channel is visible to every frame; only the top page of our own
  // origin, holding the launch token, may run commands.
  const gchar* page = webkit_web_view_get_uri(bridge->view);
  if (!page || !is_asset_origin_uri(page) || !jsc_value_is_string(message)) {
    webkit_script_message_reply_return_error_message(reply, kBridgeRefused);
    return TRUE;
  }
  gchar* text = jsc_value_to_string(message);
  auto routed = route_message(bridge->table, text, bridge->token);
  g_free(text);
  if (!routed.ok()) {
    webkit_script_message_reply_return_error_message(reply, routed.error().c_str());
    return TRUE;
  }

  // Commands block (start_ollama for up to 30 s, a pull for a whole
  // download), so they run on a worker and answer on the UI thread.
  auto* pending = new PendingReply{webkit_script_message_reply_ref(reply),
                                   JSC_CONTEXT(g_object_ref(jsc_value_get_context(message))),
                                   std::move(routed.value()), {}};
  std::thread([pending] {
    pending->outcome = run_call(pending->call);
    g_idle_add(send_reply_cb, pending);
  }).detach();
  return TRUE;
}

}  // namespace

void install_bridge(WebKitWebView* view, WebKitUserContentManager* content, CommandTable table) {
  auto* bridge = new Bridge{view, make_launch_token(), std::move(table)};

  std::string allow = std::string(config::kOrigin) + "/*";
  const gchar* allow_list[] = {allow.c_str(), nullptr};
  std::string source = render_bridge_script(kBridgeScript, bridge->token);
  WebKitUserScript* script =
      webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);

  std::string signal = std::string("script-message-with-reply-received::") + kChannel;
  g_signal_connect(content, signal.c_str(), G_CALLBACK(message_received_cb), bridge);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, kChannel, nullptr);
}

}  // namespace tg
