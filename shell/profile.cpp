/*
 * Derives the profile's places from GLib's per-user folders and the application id, so page
 * storage, the lock file and the remembered build share one data folder, and changing the id would
 * leave them all behind.
 */
#include "profile.h"

#include "core/config.h"

namespace tg {

WebKitWebContext* create_web_context() {
  gchar* data_dir = g_build_filename(g_get_user_data_dir(), config::kAppId, nullptr);
  gchar* cache_dir = g_build_filename(g_get_user_cache_dir(), config::kAppId, nullptr);
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
      "base-data-directory", data_dir, "base-cache-directory", cache_dir, nullptr);
  g_free(data_dir);
  g_free(cache_dir);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
  // The context holds its own reference to the manager.
  g_object_unref(data);
  return context;
}

std::string instance_lock_file() {
  gchar* path = g_build_filename(g_get_user_data_dir(), config::kAppId, "instance.lock", nullptr);
  std::string file(path);
  g_free(path);
  return file;
}

std::string start_build_file() {
  gchar* path = g_build_filename(g_get_user_data_dir(), config::kAppId, "start-build", nullptr);
  std::string file(path);
  g_free(path);
  return file;
}

std::string read_start_build() {
  gchar* text = nullptr;
  gsize length = 0;
  // A missing or unreadable file gives "", which start_page_for answers with the root start page.
  if (!g_file_get_contents(start_build_file().c_str(), &text, &length, nullptr)) return std::string();
  // Not trimmed: a newline at the end would make start_page_for refuse the folder.
  std::string remembered(text, length);
  g_free(text);
  return remembered;
}

}  // namespace tg
