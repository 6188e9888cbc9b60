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

// Builds the window with its web view and bridge and loads the start page.
// Returns nothing with `error` set when the window or web view cannot be made.
std::optional<AppWindow> create_app_window(std::shared_ptr<OllamaRuntime> ollama, std::string& error);

}  // namespace tg
