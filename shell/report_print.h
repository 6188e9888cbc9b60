// Printing the page to a PDF in the Downloads folder, with no dialog.
#pragma once

#include <webkit2/webkit2.h>

#include "core/report.h"

namespace tg {

// A printer for tgl_save_report: called on a bridge worker, it hands the job
// to the UI thread, where WebKit prints the view's page through GTK's file
// printer, and waits until WebKit reports the job finished or failed.
ReportPrinter make_report_printer(WebKitWebView* view);

}  // namespace tg
