/*
 * Builds the web context on the profile's folders and names the files kept beside WebKit's
 * storage. The lock file and the remembered build share the data folder given to WebKit, so the
 * paths here must change together. Caches go to a separate folder under the user's cache
 * directory.
 */
#include "profile.h"

#include "core/config.h"
#include "core/languages.h"

#include <string_view>
#include <vector>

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
  // The page reads the desktop's languages (LANGUAGE, LC_ALL, LC_MESSAGES,
  // LANG) from navigator.languages and shows the first it has.
  std::vector<std::string_view> names;
  for (const gchar* const* name = g_get_language_names(); *name; ++name) names.emplace_back(*name);
  const std::vector<std::string> tags = web_languages(names);
  // With no usable tag, WebKit keeps its own default languages.
  if (!tags.empty()) {
    std::vector<const gchar*> list;
    // These pointers borrow from tags, which must outlive the call below; the null ends the list.
    for (const std::string& tag : tags) list.push_back(tag.c_str());
    list.push_back(nullptr);
    webkit_web_context_set_preferred_languages(context, list.data());
  }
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
  // A missing file and a failed read both give "".
  if (!g_file_get_contents(start_build_file().c_str(), &text, &length, nullptr)) return std::string();
  // Taken by length and untrimmed, so a trailing newline stays in the result.
  std::string remembered(text, length);
  g_free(text);
  return remembered;
}

}  // namespace tg
