// The main window: one web view on the asset origin, its policies and the
// close hook.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <optional>
#include <string>

#include "core/ollama.h"
#include "notifications.h"

namespace tg {

struct AppWindow {
  GtkWindow* window;
  WebKitWebView* view;
};

// The web view with its context, bridge and policies, already loading the
// start page (the build the last run settled on), made before the
// application registers and before any window exists: WebKit's network and
// web processes then start up while GTK registers and builds the window.
// Holds a strong reference until create_app_window takes it. Returns nullptr
// with `error` set when the web view or the bridge cannot be made.
WebKitWebView* create_web_view(std::shared_ptr<OllamaRuntime> ollama,
                               std::shared_ptr<DesktopNotifications> notifications, std::string& error);

// Builds the application's window around the view made by create_web_view,
// taking its reference. Closing it ends the program, or, while the page has
// asked to keep running, hides it; Ctrl+Q and a notification's Quit end it.
// Returns nothing with `error` set when the window cannot be made.
std::optional<AppWindow> create_app_window(
    GtkApplication* app, WebKitWebView* view, std::shared_ptr<OllamaRuntime> ollama,
    std::shared_ptr<DesktopNotifications> notifications, std::string& error);

}  // namespace tg
