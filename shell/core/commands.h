// The commands the bridge offers: the five for the local model runtime,
// tgl_open_downloads, which shows the Downloads folder, and, given a printer,
// tgl_save_report, which prints the page to a PDF there.
#pragma once

#include <memory>

#include "bridge_dispatch.h"
#include "ollama.h"
#include "report.h"

namespace tg {

CommandTable make_command_table(const std::shared_ptr<OllamaRuntime>& runtime,
                                const ReportPrinter& print_report = nullptr);

}  // namespace tg
