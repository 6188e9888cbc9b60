#include "report_print.h"

#include <fcntl.h>
#include <glib/gstdio.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <future>
#include <memory>
#include <string>

#include "core/downloads.h"

namespace tg {
namespace {

// A print job normally takes a second or two; past this the page is told
// the report was not saved, rather than waiting on for ever.
constexpr auto kPrintLimit = std::chrono::minutes(3);

struct PrintJob {
  WebKitWebView* view;
  std::string name;
  std::string path;
  std::string failure;
  std::promise<Result<std::string>> done;

  PrintJob(WebKitWebView* v, std::string n) : view(WEBKIT_WEB_VIEW(g_object_ref(v))), name(std::move(n)) {}
  ~PrintJob() { g_object_unref(view); }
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
  if (j.failure.empty()) {
    g_print("Saved report to %s\n", j.path.c_str());
    j.done.set_value(Result<std::string>::success(j.path));
  } else {
    g_remove(j.path.c_str());
    g_printerr("The report could not be saved: %s\n", j.failure.c_str());
    j.done.set_value(Result<std::string>::failure(j.failure));
  }
  g_object_unref(operation);
}

void start_print(JobHolder job) {
  std::string folder = downloads_folder();
  if (g_mkdir_with_parents(folder.c_str(), 0700) != 0) {
    job->done.set_value(Result<std::string>::failure("the Downloads folder could not be made"));
    return;
  }
  job->path = unique_download_path(folder, job->name, name_taken);
  gchar* uri = g_filename_to_uri(job->path.c_str(), nullptr, nullptr);
  if (!uri) {
    job->done.set_value(Result<std::string>::failure("the file's name could not be used"));
    return;
  }
  GtkPrintSettings* settings = gtk_print_settings_new();
  gtk_print_settings_set_printer(settings, "Print to File");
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
  auto* holder = new JobHolder(std::move(job));
  g_signal_connect(operation, "failed", G_CALLBACK(print_failed_cb), holder);
  g_signal_connect(operation, "finished", G_CALLBACK(print_finished_cb), holder);
  webkit_print_operation_print(operation);
}

gboolean start_print_cb(gpointer data) {
  std::unique_ptr<JobHolder> job(static_cast<JobHolder*>(data));
  start_print(*job);
  return G_SOURCE_REMOVE;
}

}  // namespace

ReportPrinter make_report_printer(WebKitWebView* view) {
  return [view](const std::string& file_name) {
    auto job = std::make_shared<PrintJob>(view, file_name);
    std::future<Result<std::string>> result = job->done.get_future();
    g_idle_add(start_print_cb, new JobHolder(job));
    if (result.wait_for(kPrintLimit) != std::future_status::ready) {
      return Result<std::string>::failure("printing did not finish");
    }
    return result.get();
  };
}

}  // namespace tg
