#include "app_window.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "asset_scheme.h"
#include "bridge.h"
#include "bundle/bundle.h"
#include "core/commands.h"
#include "core/config.h"
#include "core/navigation.h"
#include "core/start_build.h"
#include "core/stopped_page.h"
#include "core/text.h"
#include "core/translation.h"
#include "downloads_glue.h"
#include "profile.h"
#include "report_print.h"
#include "test_hooks.h"

namespace tg {
namespace {

struct UnrefPixbuf {
  void operator()(GdkPixbuf* pixbuf) const { g_object_unref(pixbuf); }
};
using PixbufPtr = std::unique_ptr<GdkPixbuf, UnrefPixbuf>;

// The application icon from the bundle, as RGBA pixels. Touches no GTK state,
// so it may run off the UI thread.
PixbufPtr load_icon() {
  auto png = bundle_get("/icons/icon-512.png");
  if (!png) {
    g_printerr("The window icon is missing from the bundle\n");
    return nullptr;
  }
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  GdkPixbuf* icon = nullptr;
  GError* error = nullptr;
  if (gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(png->data()), png->size(), &error) &&
      gdk_pixbuf_loader_close(loader, &error)) {
    if (GdkPixbuf* decoded = gdk_pixbuf_loader_get_pixbuf(loader)) {
      icon = gdk_pixbuf_add_alpha(decoded, FALSE, 0, 0, 0);
    }
  } else {
    gdk_pixbuf_loader_close(loader, nullptr);
  }
  if (error) {
    g_printerr("The window icon could not be decoded: %s\n", error->message);
    g_error_free(error);
  }
  g_object_unref(loader);
  return PixbufPtr(icon);
}

// Each committed page of the asset origin records its build; the file is
// written only when that changes.
void remember_build_cb(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  if (event != WEBKIT_LOAD_COMMITTED) return;
  auto* remembered = static_cast<std::string*>(data);
  const gchar* uri = webkit_web_view_get_uri(view);
  std::optional<std::string> build = settled_build(uri ? uri : "");
  if (!build || *build == *remembered) return;
  std::string file = start_build_file();
  gchar* folder = g_path_get_dirname(file.c_str());
  g_mkdir_with_parents(folder, 0700);
  g_free(folder);
  GError* error = nullptr;
  if (g_file_set_contents(file.c_str(), build->c_str(), static_cast<gssize>(build->size()), &error)) {
    *remembered = *build;
  } else {
    // The next start opens the root build, which moves itself as before.
    g_printerr("Could not remember the page's build: %s\n", error->message);
    g_error_free(error);
  }
}

void open_externally(WebKitWebView* view, const gchar* uri) {
  if (classify_navigation(uri) != NavigationVerdict::kOpenExternal) return;
  GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(view));
  GError* error = nullptr;
  if (!gtk_show_uri_on_window(
          GTK_IS_WINDOW(toplevel) ? GTK_WINDOW(toplevel) : nullptr, uri, GDK_CURRENT_TIME, &error)) {
    g_printerr("Could not open %s: %s\n", uri, error->message);
    g_error_free(error);
  }
}

// The window never leaves the asset origin: links, new windows, location
// changes and frames that lead elsewhere are dropped here, and web addresses
// go to the desktop's browser instead.
gboolean decide_policy_cb(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    if (!webkit_response_policy_decision_is_mime_type_supported(response)) {
      webkit_policy_decision_download(decision);
      return TRUE;
    }
    return FALSE;
  }
  auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
  const gchar* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (!uri) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  switch (classify_navigation(uri)) {
    case NavigationVerdict::kStay:
      if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        // There is one window only; an own page asked for in a new one
        // opens in it.
        webkit_policy_decision_ignore(decision);
        webkit_web_view_load_uri(view, uri);
        return TRUE;
      }
      webkit_policy_decision_use(decision);
      return TRUE;
    case NavigationVerdict::kOpenExternal:
      webkit_policy_decision_ignore(decision);
      open_externally(view, uri);
      test_hooks::sent_outside(view, uri);
      return TRUE;
    case NavigationVerdict::kRefuse: webkit_policy_decision_ignore(decision); return TRUE;
  }
  return FALSE;
}

// Pages get no host capabilities: geolocation, media devices, pointer lock
// and the rest are all refused. Notifications are the program's own pages'
// only (the alerts go through the bridge; the permission keeps the page's
// Notification API in step with what the program shows).
gboolean permission_request_cb(WebKitWebView* view, WebKitPermissionRequest* request, gpointer) {
  const gchar* uri = webkit_web_view_get_uri(view);
  if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request) && uri && is_asset_origin_uri(uri)) {
    webkit_permission_request_allow(request);
  } else {
    webkit_permission_request_deny(request);
  }
  return TRUE;
}

// WebKit answers the page's prefers-color-scheme from GTK's dark-theme
// setting, and GTK 3 does not read the desktop's colour-scheme setting: it is
// copied over at start and on every change. "default" gives GTK's own choice
// (settings.ini, GTK_THEME) back.
gboolean gtk_own_dark = FALSE;

void apply_colour_scheme(GSettings* desktop) {
  GtkSettings* gtk = gtk_settings_get_default();
  if (!gtk) return;
  gchar* scheme = g_settings_get_string(desktop, "color-scheme");
  gboolean dark = g_strcmp0(scheme, "prefer-dark") == 0    ? TRUE
                  : g_strcmp0(scheme, "prefer-light") == 0 ? FALSE
                                                           : gtk_own_dark;
  g_free(scheme);
  // Setting it, even to the value it holds, makes GTK load its theme again
  // (~9 ms before the first screen): only a change is set.
  gboolean now = FALSE;
  g_object_get(gtk, "gtk-application-prefer-dark-theme", &now, nullptr);
  if (!now != !dark) g_object_set(gtk, "gtk-application-prefer-dark-theme", dark, nullptr);
}

void colour_scheme_changed_cb(GSettings* desktop, gchar*, gpointer) { apply_colour_scheme(desktop); }

// Only where the desktop's interface schema is installed and has the key;
// the settings object lives as long as the program.
void follow_desktop_colour_scheme() {
  static bool following = false;
  GtkSettings* gtk = gtk_settings_get_default();
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  if (following || !gtk || !source) return;
  GSettingsSchema* schema = g_settings_schema_source_lookup(source, "org.gnome.desktop.interface", TRUE);
  if (!schema) return;
  bool has_key = g_settings_schema_has_key(schema, "color-scheme");
  g_settings_schema_unref(schema);
  if (!has_key) return;
  following = true;
  g_object_get(gtk, "gtk-application-prefer-dark-theme", &gtk_own_dark, nullptr);
  GSettings* desktop = g_settings_new("org.gnome.desktop.interface");
  apply_colour_scheme(desktop);
  g_signal_connect(desktop, "changed::color-scheme", G_CALLBACK(colour_scheme_changed_cb), nullptr);
}

// The page's alert() and confirm() as the program's own questions: titled
// with its name, plain text, labelled buttons, Escape for Cancel. WebKit
// waits for the answer; the page keeps calling confirm() as in a browser.
void script_dialog_response_cb(GtkDialog* box, gint response, gpointer data) {
  auto* dialog = static_cast<WebKitScriptDialog*>(data);
  if (webkit_script_dialog_get_dialog_type(dialog) == WEBKIT_SCRIPT_DIALOG_CONFIRM) {
    webkit_script_dialog_confirm_set_confirmed(dialog, response == GTK_RESPONSE_OK);
  }
  webkit_script_dialog_close(dialog);
  webkit_script_dialog_unref(dialog);
  gtk_widget_destroy(GTK_WIDGET(box));
}

gboolean script_dialog_cb(WebKitWebView* view, WebKitScriptDialog* dialog, gpointer) {
  WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(dialog);
  // Prompts and the leave-page question stay WebKit's own.
  if (type != WEBKIT_SCRIPT_DIALOG_ALERT && type != WEBKIT_SCRIPT_DIALOG_CONFIRM) return FALSE;
  GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(view));
  // Cut to a few kB first: GTK lays out a long text on this thread for
  // minutes, and the window would not answer meanwhile.
  const gchar* message = webkit_script_dialog_get_message(dialog);
  const std::string shown = cut_question(message ? message : "");
  GtkWidget* box = gtk_message_dialog_new(
      GTK_IS_WINDOW(toplevel) ? GTK_WINDOW(toplevel) : nullptr,
      static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      type == WEBKIT_SCRIPT_DIALOG_ALERT ? GTK_MESSAGE_INFO : GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "%s",
      shown.c_str());
  gtk_window_set_title(GTK_WINDOW(box), config::kWindowTitle);
  // Escape closes the dialog, which answers as Cancel does.
  if (type == WEBKIT_SCRIPT_DIALOG_CONFIRM)
    gtk_dialog_add_button(GTK_DIALOG(box), tr("_Cancel"), GTK_RESPONSE_CANCEL);
  gtk_dialog_add_button(GTK_DIALOG(box), tr("_OK"), GTK_RESPONSE_OK);
  gtk_dialog_set_default_response(GTK_DIALOG(box), GTK_RESPONSE_OK);
  g_signal_connect(box, "response", G_CALLBACK(script_dialog_response_cb), webkit_script_dialog_ref(dialog));
  test_hooks::question_shown(GTK_WINDOW(box));
  gtk_widget_show(box);
  return TRUE;
}

// Where the page stood when its web process ended: the window shows a plain
// page with Reload instead of the last frame, which no longer answers.
struct ProcessWatch {
  ProcessEnds ends;
  std::string start;  // the start page, for Reload when no page of ours showed
};

// The stopped page's own address: outside the asset origin, so it gets no
// bridge, no test script of the origin's and no remembered build.
constexpr const char* kStoppedPageUri = "about:blank";

void page_committed_cb(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  if (event != WEBKIT_LOAD_COMMITTED) return;
  const gchar* uri = webkit_web_view_get_uri(view);
  if (uri && is_asset_origin_uri(uri))
    static_cast<ProcessWatch*>(data)->ends.page_committed(ProcessEnds::Clock::now());
}

void web_process_terminated_cb(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer data) {
  auto* watch = static_cast<ProcessWatch*>(data);
  const int in_a_row = watch->ends.ended(ProcessEnds::Clock::now());
  const gchar* uri = webkit_web_view_get_uri(view);
  const std::string reload = reload_address(uri ? uri : "", watch->start, in_a_row >= 2);
  const ProcessEnd why =
      reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? ProcessEnd::kOutOfMemory : ProcessEnd::kCrashed;
  g_printerr("The page's web process ended (%s, %d in a row)\n",
             why == ProcessEnd::kOutOfMemory ? "out of memory" : "crashed", in_a_row);
  webkit_web_view_load_alternate_html(
      view, stopped_page(why, in_a_row, reload).c_str(), kStoppedPageUri, nullptr);
}

struct Closing {
  std::shared_ptr<OllamaRuntime> ollama;
  std::shared_ptr<DesktopNotifications> notifications;
  GtkWindow* window;
};

// The close hook. While the page keeps checking in the background the window
// only hides (a notification or a second launch shows it again). Otherwise
// it kills the server this shell started, never waits, never vetoes the close.
gboolean delete_event_cb(GtkWidget* widget, GdkEvent*, gpointer data) {
  auto* closing = static_cast<Closing*>(data);
  if (closing->notifications->keep_running()) {
    gtk_widget_hide(widget);
    test_hooks::hidden();
    return TRUE;
  }
  closing->ollama->kill_started();
  return FALSE;
}

// Quitting for real, whatever the setting: as a close that is not vetoed.
void quit_now(Closing* closing) {
  closing->ollama->kill_started();
  gtk_widget_destroy(GTK_WIDGET(closing->window));
}

void quit_action_cb(GSimpleAction*, GVariant*, gpointer data) { quit_now(static_cast<Closing*>(data)); }

// The bridge's notification commands, on the one notifier the window shares.
DesktopHooks desktop_hooks(std::shared_ptr<DesktopNotifications> notifications) {
  return {[notifications](const NotifyRequest& request) { return notifications->show(request); },
          [notifications](bool on) { notifications->set_keep_running(on); }};
}

}  // namespace

WebKitWebView* create_web_view(std::shared_ptr<OllamaRuntime> ollama,
                               std::shared_ptr<DesktopNotifications> notifications, std::string& error) {
  WebKitWebContext* context = create_web_context();
  tg_register_asset_scheme(context);
  handle_downloads(context);

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  WebKitSettings* settings = webkit_settings_new_with_settings(
      "enable-javascript", TRUE, "enable-developer-extras", FALSE,
      "javascript-can-open-windows-automatically", FALSE, nullptr);
  test_hooks::adjust_settings(settings);

  GtkWidget* view_widget =
      GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content,
                              "settings", settings, nullptr));
  g_object_unref(settings);
  g_object_unref(content);
  g_object_unref(context);
  if (!view_widget) {
    error = "the web view could not be created";
    return nullptr;
  }
  // Owned here until a window holds it.
  g_object_ref_sink(view_widget);
  WebKitWebView* view = WEBKIT_WEB_VIEW(view_widget);
  if (!install_bridge(view, webkit_web_view_get_user_content_manager(view),
                      make_command_table(std::move(ollama), make_report_printer(view),
                                         desktop_hooks(std::move(notifications))))) {
    g_object_unref(view_widget);
    error = "the shell bridge could not be set up";
    return nullptr;
  }
  // WordPress answers a cross-origin request with the Origin it was sent,
  // cleaned as a link would be, and drops a scheme it does not know: to
  // tallyglass://localhost it sends an empty Access-Control-Allow-Origin, so
  // every site's answer would be refused. The page reads sites as a program
  // does, without cross-origin checks; what it may reach is still bounded by
  // the policy's connect rule, and it sends no cookies, only its own credentials.
  static const gchar* const kSitesWithoutCors[] = {"http://*/*", "https://*/*", nullptr};
  webkit_web_view_set_cors_allowlist(view, kSitesWithoutCors);
  g_signal_connect(view, "decide-policy", G_CALLBACK(decide_policy_cb), nullptr);
  g_signal_connect(view, "permission-request", G_CALLBACK(permission_request_cb), nullptr);
  g_signal_connect(view, "script-dialog", G_CALLBACK(script_dialog_cb), nullptr);
  auto* remembered = new std::string(read_start_build());
  std::string start =
      start_page_for(*remembered, [](std::string_view key) { return bundle_compressed(key).has_value(); });
  g_signal_connect_data(
      view, "load-changed", G_CALLBACK(remember_build_cb), remembered,
      [](gpointer data, GClosure*) { delete static_cast<std::string*>(data); }, GConnectFlags(0));
  auto* watch = new ProcessWatch{{}, start};
  g_signal_connect_data(
      view, "load-changed", G_CALLBACK(page_committed_cb), watch,
      [](gpointer data, GClosure*) { delete static_cast<ProcessWatch*>(data); }, GConnectFlags(0));
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(web_process_terminated_cb), watch);
  // The web process is launched by the first load, not by the view: loading
  // now lets it start up while the window is built. No load event is
  // handled before the main loop runs, which is after the window exists.
  webkit_web_view_load_uri(view, start.c_str());
  return view;
}

std::optional<AppWindow> create_app_window(
    GtkApplication* app, WebKitWebView* view, std::shared_ptr<OllamaRuntime> ollama,
    std::shared_ptr<DesktopNotifications> notifications, std::string& error) {
  GtkWidget* view_widget = GTK_WIDGET(view);
  // The icon decodes (~15 ms for the 512 px PNG) on a spare thread while the
  // colour scheme is read; it is set before the window shows.
  // Without a spare thread it decodes at get(), on this one.
  std::future<PixbufPtr> icon = std::async(std::launch::async | std::launch::deferred, load_icon);
  // Before the main loop runs, so before the page's document exists (its
  // first request is answered there): its first look at
  // prefers-color-scheme is right.
  follow_desktop_colour_scheme();

  // An application window: the application runs while it is open and ends
  // when it is closed.
  GtkWidget* window_widget = gtk_application_window_new(app);
  if (!window_widget) {
    g_object_unref(view_widget);
    error = "the main window could not be created";
    return std::nullopt;
  }
  GtkWindow* window = GTK_WINDOW(window_widget);
  gtk_widget_set_name(window_widget, "main");
  gtk_window_set_title(window, config::kWindowTitle);
  gtk_window_set_default_size(window, config::kWindowWidth, config::kWindowHeight);
  GdkGeometry hints{};
  hints.min_width = config::kMinWidth;
  hints.min_height = config::kMinHeight;
  gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
  if (PixbufPtr pixbuf = icon.get()) gtk_window_set_icon(window, pixbuf.get());
  gtk_container_add(GTK_CONTAINER(window), view_widget);
  g_object_unref(view_widget);

  // Lives as long as the program: the quit action and the notifier refer to it.
  auto* closing = new Closing{std::move(ollama), notifications, window};
  g_signal_connect(window, "delete-event", G_CALLBACK(delete_event_cb), closing);
  // Ctrl+Q quits even while closing the window only hides it.
  static const GActionEntry kQuit[] = {{"quit", quit_action_cb, nullptr, nullptr, nullptr, {}}};
  g_action_map_add_action_entries(G_ACTION_MAP(app), kQuit, G_N_ELEMENTS(kQuit), closing);
  static const gchar* const kQuitKeys[] = {"<Primary>q", nullptr};
  gtk_application_set_accels_for_action(app, "app.quit", kQuitKeys);
  notifications->attach(app, window, view, [closing] { quit_now(closing); });

  // Before the main loop runs too: the test script's start script and load
  // events are in place before the first page's.
  test_hooks::attach(window, view);
  gtk_widget_show_all(window_widget);
  gtk_widget_grab_focus(view_widget);
  return AppWindow{window, view};
}

}  // namespace tg
