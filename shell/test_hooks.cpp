#include "test_hooks.h"

#ifdef TALLYGLASS_TEST_HOOKS

#include <gdk/gdkx.h>
#include <glib-unix.h>

#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>

namespace tg::test_hooks {
namespace {

struct Hooks {
  GtkWindow* window;
  WebKitWebView* view;
  std::string script;
};

void script_done_cb(GObject* source, GAsyncResult* result, gpointer) {
  GError* error = nullptr;
  JSCValue* value =
      webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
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

// Dispatches a CustomEvent on the page's window, its detail passed as an
// argument rather than pasted into the source.
void announce(WebKitWebView* view, const char* type, const char* detail) {
  GVariantDict args;
  g_variant_dict_init(&args, nullptr);
  g_variant_dict_insert(&args, "type", "s", type);
  g_variant_dict_insert(&args, "detail", "s", detail ? detail : "");
  webkit_web_view_call_async_javascript_function(
      view, "window.dispatchEvent(new CustomEvent(type, {detail}));", -1, g_variant_dict_end(&args), nullptr,
      nullptr, nullptr, nullptr, nullptr);
}

void download_finished_cb(WebKitDownload* download, gpointer data) {
  announce(WEBKIT_WEB_VIEW(data), "tg-test-download", webkit_download_get_destination(download));
}

void download_started_cb(WebKitWebContext*, WebKitDownload* download, gpointer data) {
  g_signal_connect(download, "finished", G_CALLBACK(download_finished_cb), data);
}

gboolean close_request_cb(gpointer data) {
  gtk_window_close(static_cast<Hooks*>(data)->window);
  return G_SOURCE_CONTINUE;
}

gboolean crash_request_cb(gpointer data) {
  webkit_web_view_terminate_web_process(static_cast<Hooks*>(data)->view);
  return G_SOURCE_CONTINUE;
}

}  // namespace

void adjust_settings(WebKitSettings* settings) {
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
}

void attach(GtkWindow* window, WebKitWebView* view) {
  auto* hooks = new Hooks{window, view, {}};
  if (const char* path = g_getenv("TG_TEST_SCRIPT")) {
    gchar* text = nullptr;
    if (g_file_get_contents(path, &text, nullptr, nullptr)) {
      hooks->script = text;
      g_free(text);
    } else {
      std::printf("TG-TEST-ERROR cannot read %s\n", path);
    }
  }
  // TG_TEST_START_SCRIPT: runs in every top-level page before the page's own
  // scripts, to watch what the page does from its first moment.
  if (const char* path = g_getenv("TG_TEST_START_SCRIPT")) {
    gchar* text = nullptr;
    if (g_file_get_contents(path, &text, nullptr, nullptr)) {
      WebKitUserScript* script = webkit_user_script_new(
          text, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr,
          nullptr);
      webkit_user_content_manager_add_script(webkit_web_view_get_user_content_manager(view), script);
      webkit_user_script_unref(script);
      g_free(text);
    } else {
      std::printf("TG-TEST-ERROR cannot read %s\n", path);
    }
  }
  g_signal_connect(view, "load-changed", G_CALLBACK(load_changed_cb), hooks);
  g_signal_connect(
      webkit_web_view_get_context(view), "download-started", G_CALLBACK(download_started_cb), view);
  g_unix_signal_add(SIGUSR1, close_request_cb, hooks);
  g_unix_signal_add(SIGUSR2, crash_request_cb, hooks);
  std::printf("TG-TEST-HOOKS pid %d\n", static_cast<int>(getpid()));
  // Without a window manager X11 keeps no icon property, so report it here.
  if (GdkPixbuf* icon = gtk_window_get_icon(window)) {
    std::printf("TG-TEST-ICON %dx%d alpha=%d\n", gdk_pixbuf_get_width(icon), gdk_pixbuf_get_height(icon),
                gdk_pixbuf_get_has_alpha(icon));
  }
  std::fflush(stdout);
}

void presented() {
  std::printf("TG-TEST-PRESENTED\n");
  std::fflush(stdout);
}

void hidden() {
  std::printf("TG-TEST-HIDDEN\n");
  std::fflush(stdout);
}

void sent_outside(WebKitWebView* view, const char* uri) { announce(view, "tg-test-sent-outside", uri); }

namespace {
gboolean question_mapped_cb(GtkWidget* widget, GdkEvent*, gpointer) {
  GdkWindow* window = gtk_widget_get_window(widget);
  gchar* text = nullptr;
  g_object_get(widget, "text", &text, nullptr);
  std::printf("TG-TEST-QUESTION-TEXT %s\n",
              nlohmann::json(text ? text : "")
                  .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)
                  .c_str());
  g_free(text);
  // The buttons' labels as the dialog shows them (in the desktop's language).
  nlohmann::json labels = nlohmann::json::array();
  for (int response : {GTK_RESPONSE_CANCEL, GTK_RESPONSE_OK}) {
    GtkWidget* button = gtk_dialog_get_widget_for_response(GTK_DIALOG(widget), response);
    if (button && GTK_IS_BUTTON(button)) labels.push_back(gtk_button_get_label(GTK_BUTTON(button)));
  }
  std::printf("TG-TEST-DIALOG-BUTTONS %s\n",
              labels.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
  if (window && GDK_IS_X11_WINDOW(window)) {
    std::printf("TG-TEST-QUESTION %lu\n", static_cast<unsigned long>(gdk_x11_window_get_xid(window)));
    std::fflush(stdout);
  }
  return FALSE;
}
}  // namespace

void question_shown(GtkWindow* dialog) {
  g_signal_connect(dialog, "map-event", G_CALLBACK(question_mapped_cb), nullptr);
}

namespace {
// The first print job, held until the refusals the gate asks for were given.
std::function<void()> held_print;
std::atomic<int> refusals{0};
int gate = -1;  // refusals to wait for; -1 until read, 0 without a gate

gboolean open_gate_cb(gpointer) {
  if (held_print && refusals.load() >= gate) {
    std::function<void()> start = std::move(held_print);
    held_print = nullptr;
    start();
  }
  return G_SOURCE_REMOVE;
}
}  // namespace

void print_may_start(std::function<void()> start) {
  if (gate < 0) {
    const char* wanted = g_getenv("TG_TEST_PRINT_GATE");
    gate = wanted ? std::atoi(wanted) : 0;
    if (gate > 0) {
      held_print = std::move(start);
      open_gate_cb(nullptr);
      return;
    }
  }
  start();
}

void print_refused() {
  refusals.fetch_add(1);
  g_idle_add(open_gate_cb, nullptr);
}

}  // namespace tg::test_hooks

#endif
