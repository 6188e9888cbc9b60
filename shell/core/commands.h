// The commands the bridge offers: the five for the local model runtime,
// tgl_open_downloads, which shows the Downloads folder, and, given a printer,
// tgl_save_report, which prints the page to a PDF there; given the desktop's
// hooks, tgl_notify (a desktop notification) and tgl_keep_running (whether
// closing the window keeps the program running).
#pragma once

#include <memory>

#include "bridge_dispatch.h"
#include "notify.h"
#include "ollama.h"
#include "report.h"

namespace tg {

// What the window offers the page beside the model runtime and the printer.
struct DesktopHooks {
  Notifier notify;
  KeepRunningSwitch keep_running;
};

CommandTable make_command_table(const std::shared_ptr<OllamaRuntime>& runtime,
                                const ReportPrinter& print_report = nullptr,
                                const DesktopHooks& desktop = {});

}  // namespace tg
