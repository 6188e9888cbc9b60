// Hooks for the shell's end-to-end tests. They exist only in builds made with
// -DTALLYGLASS_TEST_HOOKS=ON; in every other build these calls do nothing.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace tg::test_hooks {

#ifdef TALLYGLASS_TEST_HOOKS
// Page console messages go to standard output.
void adjust_settings(WebKitSettings* settings);
// TG_TEST_SCRIPT names a file of JavaScript (an async function body) that runs
// once in the first page after it loads; its JSON result is printed as a line
// "TG-TEST-RESULT <json>". SIGUSR1 asks the window to close, as the window
// manager's close button does. The window icon's size is printed at start.
void attach(GtkWindow* window, WebKitWebView* view);
#else
inline void adjust_settings(WebKitSettings*) {}
inline void attach(GtkWindow*, WebKitWebView*) {}
#endif

}  // namespace tg::test_hooks
