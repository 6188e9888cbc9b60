// Desktop notifications through the desktop's notification service
// (org.freedesktop.Notifications on the session bus), a click on one
// showing the window on its alert, and whether closing the window keeps the
// program running. Every desktop's service speaks this interface, so the
// path the tests drive against a recording service is the one users get.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "core/notify.h"
#include "core/result.h"

namespace tg {

class DesktopNotifications {
 public:
  DesktopNotifications() = default;
  ~DesktopNotifications();
  DesktopNotifications(const DesktopNotifications&) = delete;
  DesktopNotifications& operator=(const DesktopNotifications&) = delete;
  DesktopNotifications(DesktopNotifications&&) = delete;
  DesktopNotifications& operator=(DesktopNotifications&&) = delete;

  // UI thread, once the application is registered and the window exists:
  // the bus the application is on (none without a session bus), the window a
  // click shows, the page it tells, and what "Quit" does.
  void attach(GtkApplication* app, GtkWindow* window, WebKitWebView* view, std::function<void()> quit);

  // Any thread (the bridge's workers): shows the notification and remembers
  // which alert it is about. Waits at most a few seconds for the service.
  Result<Unit> show(const NotifyRequest& request);

  // Whether closing the window hides it and the program keeps running (the
  // page says so at start and whenever the setting changes).
  void set_keep_running(bool on) { keep_running_.store(on); }
  bool keep_running() const { return keep_running_.load(); }

 private:
  static void signal_cb(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* signal,
                        GVariant* parameters, gpointer data);
  void action_invoked(uint32_t id, const std::string& action);
  bool reads_markup(GDBusConnection* bus);

  std::atomic<bool> keep_running_{false};
  std::mutex mutex_;  // guards what follows; the workers show, the UI thread answers clicks
  GDBusConnection* bus_ = nullptr;
  guint subscription_ = 0;
  std::optional<bool> markup_;             // whether the service reads body markup, once asked
  std::map<uint32_t, std::string> shown_;  // notification id → the alert a click opens
  // UI thread only.
  GtkWindow* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  std::function<void()> quit_;
};

}  // namespace tg
