#include "report_print.h"

#include <fcntl.h>
#include <glib/gstdio.h>
#include <gtk/gtk.h>
#include <gtk/gtkunixprint.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <string>

#include "core/downloads.h"
#include "test_hooks.h"

namespace tg {
namespace {

// A print job normally takes a second or two; past this the page is told
// the report was not saved, rather than waiting on for ever.
constexpr auto kPrintLimit = std::chrono::minutes(3);

// The answer to a save while another is printing: WebKit's print operations
// on one view do not survive running side by side.
constexpr const char* kBusy = "busy";

struct PrintJob {
  WebKitWebView* view;
  std::string name;
  std::shared_ptr<std::atomic<bool>> printing;
  std::string failure;
  std::promise<Result<std::string>> done;
  // The file taken for the job, whether its caller stopped waiting and
  // whether its outcome is decided; the bridge worker reads and writes them
  // at the time limit, the UI thread as the job goes. Whichever comes first
  // decides: a job that ended just as the time ran out is answered as it
  // ended, and an abandoned one never counts as saved.
  std::mutex mutex;
  std::string path;
  bool abandoned = false;
  bool decided = false;

  PrintJob(WebKitWebView* v, std::string n, std::shared_ptr<std::atomic<bool>> p)
      : view(WEBKIT_WEB_VIEW(g_object_ref(v))), name(std::move(n)), printing(std::move(p)) {}
  // The view is let go on the UI thread when the job ends (end_job); only a
  // job that never ended still holds it here.
  ~PrintJob() {
    if (view) g_object_unref(view);
  }
  PrintJob(const PrintJob&) = delete;
  PrintJob& operator=(const PrintJob&) = delete;
};

using JobHolder = std::shared_ptr<PrintJob>;

// Takes the name for this job by creating the file: a name another file has
// (or takes at the same moment) is passed over, so nothing is overwritten.
bool name_taken(const std::string& path) {
  int fd = g_open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0644);
  if (fd >= 0) {
    close(fd);
    return false;
  }
  return errno == EEXIST;
}

// Every way a job ends comes here, on the UI thread: a failed or abandoned
// job leaves no file behind, and the printer is free again.
void end_job(PrintJob& job, Result<std::string> result) {
  {
    std::lock_guard<std::mutex> lock(job.mutex);
    if (job.abandoned && result.ok()) result = Result<std::string>::failure("printing did not finish");
    if (!result.ok() && !job.path.empty()) g_remove(job.path.c_str());
    job.decided = true;
  }
  g_clear_object(&job.view);
  if (result.ok()) {
    g_print("Saved report to %s\n", result.value().c_str());
  } else {
    g_printerr("The report could not be saved: %s\n", result.error().c_str());
  }
  job.done.set_value(std::move(result));
  job.printing->store(false);
}

void print_failed_cb(WebKitPrintOperation*, GError* error, gpointer data) {
  auto* job = static_cast<JobHolder*>(data);
  (*job)->failure = error && error->message ? error->message : "printing failed";
}

// "finished" follows "failed" too; it ends the job either way.
void print_finished_cb(WebKitPrintOperation* operation, gpointer data) {
  std::unique_ptr<JobHolder> job(static_cast<JobHolder*>(data));
  PrintJob& j = **job;
  GStatBuf info;
  if (j.failure.empty() && (g_stat(j.path.c_str(), &info) != 0 || info.st_size == 0)) {
    j.failure = "the printer wrote no file";
  }
  end_job(
      j, j.failure.empty() ? Result<std::string>::success(j.path) : Result<std::string>::failure(j.failure));
  g_object_unref(operation);
}

void print_to(const JobHolder& job, const std::string& printer) {
  gchar* uri = g_filename_to_uri(job->path.c_str(), nullptr, nullptr);
  if (!uri) {
    end_job(*job, Result<std::string>::failure("the file's name could not be used"));
    return;
  }
  GtkPrintSettings* settings = gtk_print_settings_new();
  gtk_print_settings_set_printer(settings, printer.c_str());
  gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
  gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_URI, uri);
  g_free(uri);
  // The paper of the user's locale (A4 or US Letter) with the margins of
  // the page's print style sheet, which WebKit leaves to the page setup.
  GtkPageSetup* setup = gtk_page_setup_new();
  GtkPaperSize* paper = gtk_paper_size_new(nullptr);
  gtk_page_setup_set_paper_size(setup, paper);
  gtk_paper_size_free(paper);
  gtk_page_setup_set_top_margin(setup, 14, GTK_UNIT_MM);
  gtk_page_setup_set_bottom_margin(setup, 16, GTK_UNIT_MM);
  gtk_page_setup_set_left_margin(setup, 13, GTK_UNIT_MM);
  gtk_page_setup_set_right_margin(setup, 13, GTK_UNIT_MM);

  WebKitPrintOperation* operation = webkit_print_operation_new(job->view);
  webkit_print_operation_set_print_settings(operation, settings);
  webkit_print_operation_set_page_setup(operation, setup);
  g_object_unref(settings);
  g_object_unref(setup);
  auto* holder = new JobHolder(job);
  g_signal_connect(operation, "failed", G_CALLBACK(print_failed_cb), holder);
  g_signal_connect(operation, "finished", G_CALLBACK(print_finished_cb), holder);
  webkit_print_operation_print(operation);
}

// GTK names its file printer in the desktop's language ("Print to File",
// "In Datei drucken", ...), and WebKit looks the printer up by that name, so
// the name is taken from the printer of GTK's file backend. Found once.
std::string file_printer;

struct PrinterSearch {
  JobHolder job;
  std::string found;
};

gboolean printer_listed_cb(GtkPrinter* printer, gpointer data) {
  GtkPrintBackend* backend = gtk_printer_get_backend(printer);
  if (!backend || g_strcmp0(G_OBJECT_TYPE_NAME(backend), "GtkPrintBackendFile") != 0) return FALSE;
  static_cast<PrinterSearch*>(data)->found = gtk_printer_get_name(printer);
  return TRUE;
}

void printers_listed_cb(gpointer data) {
  std::unique_ptr<PrinterSearch> search(static_cast<PrinterSearch*>(data));
  if (search->found.empty()) {
    end_job(*search->job, Result<std::string>::failure("GTK has no printer that prints to a file"));
    return;
  }
  file_printer = search->found;
  print_to(search->job, file_printer);
}

void start_print(const JobHolder& job) {
  std::string folder = downloads_folder();
  if (g_mkdir_with_parents(folder.c_str(), 0700) != 0) {
    end_job(*job, Result<std::string>::failure("the Downloads folder could not be made"));
    return;
  }
  {
    std::lock_guard<std::mutex> lock(job->mutex);
    job->path = unique_download_path(folder, job->name, name_taken);
  }
  if (!file_printer.empty()) {
    print_to(job, file_printer);
    return;
  }
  // Listed without waiting: the CUPS backend may take a while to answer.
  gtk_enumerate_printers(printer_listed_cb, new PrinterSearch{job, {}}, printers_listed_cb, FALSE);
}

gboolean start_print_cb(gpointer data) {
  std::unique_ptr<JobHolder> job(static_cast<JobHolder*>(data));
  JobHolder held = *job;
  test_hooks::print_may_start([held] { start_print(held); });
  return G_SOURCE_REMOVE;
}

}  // namespace

ReportPrinter make_report_printer(WebKitWebView* view) {
  auto printing = std::make_shared<std::atomic<bool>>(false);
  return [view, printing](const std::string& file_name) {
    // Free again only when the job has ended on the UI thread, even after
    // its caller gave up waiting.
    if (printing->exchange(true)) {
      test_hooks::print_refused();
      return Result<std::string>::failure(kBusy);
    }
    auto job = std::make_shared<PrintJob>(view, file_name, printing);
    std::future<Result<std::string>> result = job->done.get_future();
    g_idle_add(start_print_cb, new JobHolder(job));
    if (result.wait_for(kPrintLimit) != std::future_status::ready) {
      std::lock_guard<std::mutex> lock(job->mutex);
      // Not yet decided on the UI thread: the placeholder goes now, and
      // whatever the printer still writes goes when the job ends. Decided
      // already: its answer is on its way and is given as it is.
      if (!job->decided) {
        job->abandoned = true;
        if (!job->path.empty()) g_remove(job->path.c_str());
        return Result<std::string>::failure("printing did not finish");
      }
    }
    return result.get();
  };
}

}  // namespace tg
