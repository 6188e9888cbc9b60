// Tallyglass desktop shell: one window, one web view, the app served from
// memory under its own origin.
#include <gtk/gtk.h>

#include <cstdio>
#include <memory>
#include <string>

#include "app_window.h"
#include "core/config.h"
#include "core/ollama.h"
#include "core/rendering_fallback.h"

int main() {
  // Before GTK, WebKit or any thread exists: they read these variables once.
  tg::apply_rendering_fallback();

  g_set_prgname(tg::config::kAppId);
  g_set_application_name(tg::config::kProductName);
  // No arguments are read: GTK gets none to parse.
  if (!gtk_init_check(nullptr, nullptr)) {
    const char* display = g_getenv("DISPLAY");
    std::fprintf(stderr, "running the application failed: cannot open display%s%s\n",
                 display ? " " : "", display ? display : " (DISPLAY is not set)");
    return 1;
  }

  // The one process slot, shared by the commands and the close hook.
  auto ollama = std::make_shared<tg::OllamaRuntime>();
  std::string error;
  if (!tg::create_app_window(ollama, error)) {
    std::fprintf(stderr, "running the application failed: %s\n", error.c_str());
    return 1;
  }
  gtk_main();
  return 0;
}
