#include "downloads_glue.h"

#include <glib/gstdio.h>

#include <cstdio>
#include <string>

#include "core/downloads.h"

namespace tg {
namespace {

std::string downloads_folder() {
  const gchar* folder = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  if (folder) return folder;
  gchar* fallback = g_build_filename(g_get_home_dir(), "Downloads", nullptr);
  std::string out(fallback);
  g_free(fallback);
  return out;
}

gboolean decide_destination_cb(WebKitDownload* download, gchar* suggested, gpointer) {
  std::string folder = downloads_folder();
  g_mkdir_with_parents(folder.c_str(), 0700);
  std::string path = unique_download_path(folder, suggested ? suggested : "", [](const std::string& p) {
    return g_file_test(p.c_str(), G_FILE_TEST_EXISTS);
  });
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  if (!uri) {
    webkit_download_cancel(download);
    return TRUE;
  }
  // Never overwrite: if another file took the name meanwhile, the download
  // fails instead of replacing it.
  webkit_download_set_allow_overwrite(download, FALSE);
  webkit_download_set_destination(download, uri);
  g_free(uri);
  return TRUE;
}

void finished_cb(WebKitDownload* download, gpointer) {
  // "finished" also follows "failed".
  if (g_object_get_data(G_OBJECT(download), "tg-failed")) return;
  const gchar* destination = webkit_download_get_destination(download);
  if (destination) g_print("Saved download to %s\n", destination);
}

void failed_cb(WebKitDownload* download, GError* error, gpointer) {
  g_object_set_data(G_OBJECT(download), "tg-failed", GINT_TO_POINTER(1));
  g_printerr("Download failed: %s\n", error->message);
}

void download_started_cb(WebKitWebContext*, WebKitDownload* download, gpointer) {
  g_signal_connect(download, "decide-destination", G_CALLBACK(decide_destination_cb), nullptr);
  g_signal_connect(download, "finished", G_CALLBACK(finished_cb), nullptr);
  g_signal_connect(download, "failed", G_CALLBACK(failed_cb), nullptr);
}

}  // namespace

void handle_downloads(WebKitWebContext* context) {
  g_signal_connect(context, "download-started", G_CALLBACK(download_started_cb), nullptr);
}

}  // namespace tg
