// Hooks for the shell's end-to-end tests. They exist only in builds made with
// -DTALLYGLASS_TEST_HOOKS=ON; in every other build these calls do nothing.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>

namespace tg::test_hooks {

#ifdef TALLYGLASS_TEST_HOOKS
// Page console messages go to standard output.
void adjust_settings(WebKitSettings* settings);
// TG_TEST_SCRIPT names a file of JavaScript (an async function body) that runs
// once in the first page after it loads; its JSON result is printed as a line
// "TG-TEST-RESULT <json>". SIGUSR1 asks the window to close, as the window
// manager's close button does; SIGUSR2 ends the view's web process, as a
// crash would. The window icon's size is printed at start.
// TG_TEST_START_SCRIPT names a file of JavaScript that runs in every
// top-level page before the page's own scripts.
// Finished downloads are announced to the page as a "tg-test-download" event
// (detail: the destination address), so a test waits for them, not for time.
void attach(GtkWindow* window, WebKitWebView* view);
// A later launch or a notification raised the window: prints "TG-TEST-PRESENTED".
void presented();
// Closing the window hid it and the program keeps running: prints "TG-TEST-HIDDEN".
void hidden();
// A navigation was handed to the desktop: announced to the page as a
// "tg-test-sent-outside" event (detail: the address), after the decision.
void sent_outside(WebKitWebView* view, const char* uri);
// The page's question shows as a dialog: once it is on screen, prints
// "TG-TEST-QUESTION-TEXT <the text shown, as JSON>", then
// "TG-TEST-QUESTION <X window id>" so a test can find and answer it.
void question_shown(GtkWindow* dialog);
// The report printer's job is ready to print (UI thread): starts it. With
// TG_TEST_PRINT_GATE=N the first job waits until N saves were refused as
// busy, so a test's overlapping saves overlap however slow the machine.
void print_may_start(std::function<void()> start);
// A save was refused because another was printing (any thread).
void print_refused();
#else
inline void adjust_settings(WebKitSettings*) {}
inline void attach(GtkWindow*, WebKitWebView*) {}
inline void presented() {}
inline void hidden() {}
inline void sent_outside(WebKitWebView*, const char*) {}
inline void question_shown(GtkWindow*) {}
inline void print_may_start(const std::function<void()>& start) { start(); }
inline void print_refused() {}
#endif

}  // namespace tg::test_hooks
