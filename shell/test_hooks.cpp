#include "test_hooks.h"

#ifdef TALLYGLASS_TEST_HOOKS

#include <glib-unix.h>

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <string>

namespace tg::test_hooks {
namespace {

struct Hooks {
  GtkWindow* window;
  std::string script;
};

void script_done_cb(GObject* source, GAsyncResult* result, gpointer) {
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
  if (!value) {
    std::printf("TG-TEST-ERROR %s\n", error->message);
    g_error_free(error);
  } else {
    gchar* json = jsc_value_to_json(value, 0);
    std::printf("TG-TEST-RESULT %s\n", json ? json : "null");
    g_free(json);
    g_object_unref(value);
  }
  std::fflush(stdout);
}

void load_changed_cb(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  auto* hooks = static_cast<Hooks*>(data);
  // Every finished load: a test that follows the page across navigations (the
  // version routing) sees each page it lands on.
  if (event != WEBKIT_LOAD_FINISHED || hooks->script.empty()) return;
  // The main world: the script sees the page exactly as its own scripts do.
  webkit_web_view_call_async_javascript_function(view, hooks->script.c_str(), -1, nullptr, nullptr,
                                                 "tg-test-script.js", nullptr, script_done_cb, nullptr);
}

gboolean close_request_cb(gpointer data) {
  gtk_window_close(static_cast<Hooks*>(data)->window);
  return G_SOURCE_CONTINUE;
}

}  // namespace

void adjust_settings(WebKitSettings* settings) {
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
}

void attach(GtkWindow* window, WebKitWebView* view) {
  auto* hooks = new Hooks{window, {}};
  if (const char* path = g_getenv("TG_TEST_SCRIPT")) {
    gchar* text = nullptr;
    if (g_file_get_contents(path, &text, nullptr, nullptr)) {
      hooks->script = text;
      g_free(text);
    } else {
      std::printf("TG-TEST-ERROR cannot read %s\n", path);
    }
  }
  g_signal_connect(view, "load-changed", G_CALLBACK(load_changed_cb), hooks);
  g_unix_signal_add(SIGUSR1, close_request_cb, hooks);
  std::printf("TG-TEST-HOOKS pid %d\n", static_cast<int>(getpid()));
  // Without a window manager X11 keeps no icon property, so report it here.
  if (GdkPixbuf* icon = gtk_window_get_icon(window)) {
    std::printf("TG-TEST-ICON %dx%d alpha=%d\n", gdk_pixbuf_get_width(icon), gdk_pixbuf_get_height(icon),
                gdk_pixbuf_get_has_alpha(icon));
  }
  std::fflush(stdout);
}

}  // namespace tg::test_hooks

#endif
