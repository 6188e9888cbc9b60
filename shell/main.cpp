// Tallyglass desktop shell: one window, one web view, the app served from
// memory under its own origin. One process per session and data folder: a
// second launch asks the running one to raise its window and ends.
#include <gtk/gtk.h>

#include <cstdio>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "app_window.h"
#include "core/config.h"
#include "core/instance_lock.h"
#include "core/ollama.h"
#include "core/rendering_fallback.h"
#include "core/translation.h"
#include "profile.h"
#include "test_hooks.h"

namespace {

struct Shell {
  // Taken before anything reads or writes the profile.
  std::optional<tg::InstanceLock> lock;
  // The one process slot, shared by the commands and the close hook.
  std::shared_ptr<tg::OllamaRuntime> ollama = std::make_shared<tg::OllamaRuntime>();
  // Shared by the bridge's commands and the window.
  std::shared_ptr<tg::DesktopNotifications> notifications = std::make_shared<tg::DesktopNotifications>();
  // Made before the application registers, while this process holds the
  // lock; the window takes it at the first activation.
  WebKitWebView* view = nullptr;
  std::string view_error;
  std::optional<tg::AppWindow> window;
  bool failed = false;
};

// Runs in the first instance only: at start, and again whenever a later
// launch asks for the window.
void activate_cb(GtkApplication* app, gpointer data) {
  auto* shell = static_cast<Shell*>(data);
  if (shell->window) {
    gtk_window_present(shell->window->window);
    tg::test_hooks::presented();
    return;
  }
  // A process that is primary on no bus, or on another bus than the first
  // one, must still keep off a profile that process is using. The lock was
  // tried before the application registered.
  if (shell->lock->outcome() == tg::InstanceLock::Outcome::kHeldElsewhere) {
    gchar* folder = g_path_get_dirname(tg::instance_lock_file().c_str());
    // TRANSLATORS: the program's name, then its data folder.
    std::fprintf(
        stderr,
        tg::tr("%s is already running with the data folder %s; without a shared session bus it cannot be "
               "asked to show its window. This launch ends.\n"),
        tg::config::kWindowTitle, folder);
    g_free(folder);
    shell->failed = true;
    g_application_quit(G_APPLICATION(app));
    return;
  }
  if (shell->lock->outcome() == tg::InstanceLock::Outcome::kFailed) {
    // Better a window without the guard than none at all.
    std::fprintf(stderr, "Could not lock the data folder (%s): a second launch will not be stopped\n",
                 shell->lock->error().c_str());
  }
  std::string error = shell->view_error;
  if (shell->view) {
    shell->window = tg::create_app_window(
        app, std::exchange(shell->view, nullptr), shell->ollama, shell->notifications, error);
  }
  if (!shell->window) {
    std::fprintf(stderr, "running the application failed: %s\n", error.c_str());
    shell->failed = true;
    g_application_quit(G_APPLICATION(app));
  }
}

}  // namespace

int main() {
  // Before GTK, WebKit or any thread exists: they read these variables once.
  tg::apply_rendering_fallback();
  tg::start_translations();

  g_set_prgname(tg::config::kAppId);
  g_set_application_name(tg::config::kProductName);
  // No arguments are read: GTK gets none to parse.
  if (!gtk_init_check(nullptr, nullptr)) {
    const char* display = g_getenv("DISPLAY");
    std::fprintf(stderr, "running the application failed: cannot open display%s%s\n", display ? " " : "",
                 display ? display : " (DISPLAY is not set)");
    return 1;
  }

  // The session bus is looked up on a spare thread while the view starts;
  // the registration below then finds it connected. With no address in the
  // environment GLib asks dbus-launch for the display's bus, which held the
  // UI thread ~10 ms before the main loop (and with it the page's first
  // request). The same bus either way: uniqueness is unchanged.
  std::future<GDBusConnection*> bus = std::async(std::launch::async | std::launch::deferred, [] {
    return g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  });

  // The view first: WebKit's processes start while the application
  // registers and the window is built. A launch that finds the profile in
  // use makes none: it hands over to the running instance or is turned away
  // at activation.
  Shell shell;
  shell.lock.emplace(tg::instance_lock_file());
  if (shell.lock->outcome() != tg::InstanceLock::Outcome::kHeldElsewhere) {
    shell.view = tg::create_web_view(shell.ollama, shell.notifications, shell.view_error);
  }

  // Unique on the session bus under the application id: a second launch
  // raises the first window. Without a session bus GLib carries on as a lone
  // instance, and the lock on the data folder turns a second one away.
  GtkApplication* app = gtk_application_new(tg::config::kAppId, G_APPLICATION_DEFAULT_FLAGS);
  g_signal_connect(app, "activate", G_CALLBACK(activate_cb), &shell);
  GDBusConnection* session = bus.get();
  int status = g_application_run(G_APPLICATION(app), 0, nullptr);
  if (session) g_object_unref(session);
  // Still here when this launch handed over to the running instance.
  if (shell.view) g_object_unref(shell.view);
  g_object_unref(app);
  return shell.failed ? 1 : status;
}
