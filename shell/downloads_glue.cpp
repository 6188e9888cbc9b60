#include "downloads_glue.h"

#include <glib/gstdio.h>

#include <cstdio>
#include <string>

#include "core/downloads.h"

namespace tg {
namespace {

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

// The name the file has (or was to have) in the Downloads folder; the page
// learns no more of where it is than that.
std::string saved_name(WebKitDownload* download) {
  std::string name;
  if (const gchar* destination = webkit_download_get_destination(download)) {
    if (gchar* path = g_filename_from_uri(destination, nullptr, nullptr)) {
      gchar* base = g_path_get_basename(path);
      name = base;
      g_free(base);
      g_free(path);
    }
  }
  if (name.empty()) {
    WebKitURIResponse* response = webkit_download_get_response(download);
    const gchar* suggested = response ? webkit_uri_response_get_suggested_filename(response) : nullptr;
    name = safe_file_name(suggested ? suggested : "");
  }
  return name;
}

// Tells the page that started the download how it ended, as a DOM event in
// its own world; the name goes in as an argument, never pasted into source.
void tell_page(WebKitDownload* download, const char* type) {
  WebKitWebView* view = webkit_download_get_web_view(download);
  if (!view) return;
  std::string name = saved_name(download);
  GVariantDict args;
  g_variant_dict_init(&args, nullptr);
  g_variant_dict_insert(&args, "type", "s", type);
  g_variant_dict_insert(&args, "name", "s", name.c_str());
  webkit_web_view_call_async_javascript_function(
      view, "window.dispatchEvent(new CustomEvent(type, {detail: {name}}));", -1, g_variant_dict_end(&args),
      nullptr, nullptr, nullptr, nullptr, nullptr);
}

void finished_cb(WebKitDownload* download, gpointer) {
  // "finished" also follows "failed".
  if (g_object_get_data(G_OBJECT(download), "tg-failed")) return;
  const gchar* destination = webkit_download_get_destination(download);
  if (destination) g_print("Saved download to %s\n", destination);
  tell_page(download, "tgl-download-saved");
}

void failed_cb(WebKitDownload* download, GError* error, gpointer) {
  g_object_set_data(G_OBJECT(download), "tg-failed", GINT_TO_POINTER(1));
  g_printerr("Download failed: %s\n", error->message);
  tell_page(download, "tgl-download-failed");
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
