#include "notifications.h"

#include <utility>

#include "core/config.h"
#include "core/translation.h"
#include "test_hooks.h"

namespace tg {
namespace {

constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kInterface = "org.freedesktop.Notifications";
// A service that does not answer within this is taken to be absent.
constexpr int kCallTimeoutMs = 5000;
// Which of a notification's actions was chosen: the body (a click) or Quit.
constexpr const char* kActionShow = "default";
constexpr const char* kActionQuit = "tgl-quit";
constexpr size_t kMaxRemembered = 64;

// Tells the page to open the alert (or, for an empty id, the list), as a DOM
// event in its own world; the id goes in as an argument, never into source.
void tell_page(WebKitWebView* view, const std::string& alert_id) {
  GVariantDict args;
  g_variant_dict_init(&args, nullptr);
  g_variant_dict_insert(&args, "id", "s", alert_id.c_str());
  webkit_web_view_call_async_javascript_function(
      view, "window.dispatchEvent(new CustomEvent('tgl-alert-open', {detail: {id}}));", -1,
      g_variant_dict_end(&args), nullptr, nullptr, nullptr, nullptr, nullptr);
}

}  // namespace

DesktopNotifications::~DesktopNotifications() {
  if (bus_) {
    if (subscription_) g_dbus_connection_signal_unsubscribe(bus_, subscription_);
    g_object_unref(bus_);
  }
}

void DesktopNotifications::attach(GtkApplication* app, GtkWindow* window, WebKitWebView* view,
                                  std::function<void()> quit) {
  window_ = window;
  view_ = view;
  quit_ = std::move(quit);
  GDBusConnection* bus = g_application_get_dbus_connection(G_APPLICATION(app));
  if (!bus) return;
  std::lock_guard lock(mutex_);
  bus_ = G_DBUS_CONNECTION(g_object_ref(bus));
  // From the notification service only, delivered on this thread's main loop (the UI thread's).
  subscription_ = g_dbus_connection_signal_subscribe(bus_, kService, kInterface, nullptr, kPath, nullptr,
                                                     G_DBUS_SIGNAL_FLAGS_NONE, signal_cb, this, nullptr);
}

bool DesktopNotifications::reads_markup(GDBusConnection* bus) {
  {
    std::lock_guard lock(mutex_);
    if (markup_) return *markup_;
  }
  bool markup = false;
  GVariant* reply = g_dbus_connection_call_sync(
      bus, kService, kPath, kInterface, "GetCapabilities", nullptr, G_VARIANT_TYPE("(as)"),
      G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, nullptr);
  if (reply) {
    GVariantIter* caps = nullptr;
    const gchar* cap = nullptr;
    g_variant_get(reply, "(as)", &caps);
    while (g_variant_iter_next(caps, "&s", &cap)) markup = markup || g_strcmp0(cap, "body-markup") == 0;
    g_variant_iter_free(caps);
    g_variant_unref(reply);
    std::lock_guard lock(mutex_);
    markup_ = markup;
  }
  return markup;
}

Result<Unit> DesktopNotifications::show(const NotifyRequest& request) {
  GDBusConnection* bus = nullptr;
  {
    std::lock_guard lock(mutex_);
    if (bus_) bus = G_DBUS_CONNECTION(g_object_ref(bus_));
  }
  if (!bus) return Result<Unit>::failure("no session bus: desktop notifications cannot be shown");
  const std::string body = reads_markup(bus) ? markup_escaped(request.body) : request.body;

  GVariantBuilder actions;
  g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
  g_variant_builder_add(&actions, "s", kActionShow);
  g_variant_builder_add(&actions, "s", tr("Show"));
  // Running with the window closed, a notification is the one place left to
  // quit from besides the window's Ctrl+Q.
  if (keep_running()) {
    g_variant_builder_add(&actions, "s", kActionQuit);
    g_variant_builder_add(&actions, "s", tr("Quit Tallyglass"));
  }
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string(config::kAppId));
  g_variant_builder_add(&hints, "{sv}", "urgency", g_variant_new_byte(1));

  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(
      bus, kService, kPath, kInterface, "Notify",
      g_variant_new("(susssasa{sv}i)", config::kWindowTitle, 0u, config::kAppId, request.title.c_str(),
                    body.c_str(), &actions, &hints, -1),
      G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &error);
  g_object_unref(bus);
  if (!reply) {
    std::string why = std::string("the desktop's notification service did not take the notification: ") +
                      (error ? error->message : "no answer");
    if (error) g_error_free(error);
    return Result<Unit>::failure(why);
  }
  guint32 id = 0;
  g_variant_get(reply, "(u)", &id);
  g_variant_unref(reply);
  std::lock_guard lock(mutex_);
  // Services that never say a notification closed must not grow this.
  while (shown_.size() >= kMaxRemembered) shown_.erase(shown_.begin());
  shown_[id] = request.alert_id;
  return Result<Unit>::success({});
}

void DesktopNotifications::signal_cb(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                     const gchar* signal, GVariant* parameters, gpointer data) {
  auto* self = static_cast<DesktopNotifications*>(data);
  if (g_strcmp0(signal, "ActionInvoked") == 0 && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) {
    guint32 id = 0;
    const gchar* action = nullptr;
    g_variant_get(parameters, "(u&s)", &id, &action);
    self->action_invoked(id, action);
  } else if (g_strcmp0(signal, "NotificationClosed") == 0 &&
             g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)"))) {
    guint32 id = 0, reason = 0;
    g_variant_get(parameters, "(uu)", &id, &reason);
    std::lock_guard lock(self->mutex_);
    self->shown_.erase(id);
  }
}

void DesktopNotifications::action_invoked(uint32_t id, const std::string& action) {
  std::string alert_id;
  {
    std::lock_guard lock(mutex_);
    auto it = shown_.find(id);
    // Another program's notification, or one this process did not show.
    if (it == shown_.end()) return;
    alert_id = it->second;
  }
  if (action == kActionQuit) {
    if (quit_) quit_();
    return;
  }
  if (action != kActionShow || !window_) return;
  gtk_window_present(window_);
  test_hooks::presented();
  if (view_) tell_page(view_, alert_id);
}

}  // namespace tg
