// The main window: one web view on the asset origin, its policies and the
// close hook.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <optional>
#include <string>

#include "core/ollama.h"

namespace tg {

struct AppWindow {
  GtkWindow* window;
  WebKitWebView* view;
};

// Builds the application's window with its web view and bridge and loads the
// start page. Returns nothing with `error` set when the window, the web view
// or the bridge cannot be made.
std::optional<AppWindow> create_app_window(GtkApplication* app, std::shared_ptr<OllamaRuntime> ollama,
                                           std::string& error);

}  // namespace tg
