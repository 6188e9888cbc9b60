/*
 * Turns a name suggested by a page into a free path inside a folder, and finds and opens the
 * Downloads folder. unique_download_path passes the suggestion through safe_file_name before
 * joining it to the folder, so no separator from the page reaches the path.
 */
#include "downloads.h"

#include <gio/gio.h>

namespace tg {

std::string safe_file_name(const std::string& suggested) {
  std::string name = suggested;
  size_t slash = name.find_last_of("/\\");
  if (slash != std::string::npos) name = name.substr(slash + 1);
  std::string clean;
  for (char c : name) {
    if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) clean += c;
  }
  // Trimmed after the control characters are gone, so one placed before a dot cannot shield it. A
  // name of dots alone, such as "..", ends up empty and becomes "download".
  size_t first = clean.find_first_not_of(". ");
  clean = first == std::string::npos ? std::string() : clean.substr(first);
  return clean.empty() ? "download" : clean;
}

std::string unique_download_path(const std::string& folder, const std::string& suggested,
                                 const std::function<bool(const std::string&)>& exists) {
  std::string name = safe_file_name(suggested);
  // Only the last dot splits the name: "a.tar.gz" is tried next as "a.tar (1).gz".
  size_t dot = name.find_last_of('.');
  std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
  std::string ext = dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot);
  std::string base = folder.empty() || folder.back() == '/' ? folder : folder + "/";

  std::string path = base + name;
  for (int n = 1; exists(path); ++n) {
    path.assign(base).append(stem).append(" (").append(std::to_string(n)).append(")").append(ext);
  }
  return path;
}

std::string downloads_folder() {
  // GLib owns this string, so it is not freed, unlike the built fallback.
  const gchar* folder = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  if (folder) return folder;
  gchar* fallback = g_build_filename(g_get_home_dir(), "Downloads", nullptr);
  std::string out(fallback);
  g_free(fallback);
  return out;
}

Result<Unit> open_downloads_folder() {
  std::string folder = downloads_folder();
  g_mkdir_with_parents(folder.c_str(), 0700);
  gchar* uri = g_filename_to_uri(folder.c_str(), nullptr, nullptr);
  if (!uri) return Result<Unit>::failure("Its path is not absolute");
  GError* error = nullptr;
  gboolean launched = g_app_info_launch_default_for_uri(uri, nullptr, &error);
  g_free(uri);
  if (!launched) {
    // Copied before the error that owns the message is freed.
    std::string text = error->message;
    g_error_free(error);
    return Result<Unit>::failure(text);
  }
  return Result<Unit>::success({});
}

}  // namespace tg
