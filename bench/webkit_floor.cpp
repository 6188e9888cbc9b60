// The floor of the start-up benchmark: the least a WebKitGTK program can do to
// show the shell's start page from memory. One window of the shell's size, one
// web view on WebKit's default context, the same rendering choice as the shell,
// and a scheme handler that decompresses the requested bundle record and hands
// it over with a content type from its extension. No bridge, no policy header,
// no navigation rules, no icon, no data directory of its own.
//   tg_webkit_floor              the start page, on WebKit's default context
//   tg_webkit_floor --profile    the dashboard bench's floor: the shell's
//                                storage folders and the build its last run
//                                settled on, so a profile seeded by the shell
//                                opens as it does there
//   tg_webkit_floor --dir <web>  the start page from a web build folder on
//                                disk instead of the bundle: a variant of the
//                                page measured without building it in
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <optional>
#include <string>
#include <string_view>

#include "bundle/bundle.h"
#include "shell/core/rendering_fallback.h"
#include "shell/core/start_build.h"
#include "shell/profile.h"

namespace {

constexpr std::string_view kOrigin = "tallyglass://localhost";

const char* type_for(std::string_view key) {
  const auto ends = [&](std::string_view s) {
    return key.size() >= s.size() && key.substr(key.size() - s.size()) == s;
  };
  if (ends(".html")) return "text/html";
  if (ends(".js")) return "text/javascript";
  if (ends(".css")) return "text/css";
  if (ends(".json")) return "application/json";
  if (ends(".png")) return "image/png";
  return "application/octet-stream";
}

void free_string_cb(gpointer data) { delete static_cast<std::string*>(data); }

// Set by --dir: the folder pages are read from instead of the bundle.
const char* web_dir = nullptr;

std::optional<std::string> file_get(const std::string& key) {
  gchar* file = g_build_filename(web_dir, key.c_str(), nullptr);
  gchar* text = nullptr;
  gsize length = 0;
  const bool read = g_file_get_contents(file, &text, &length, nullptr);
  g_free(file);
  if (!read) return std::nullopt;
  std::string body(text, length);
  g_free(text);
  return body;
}

std::optional<std::string> get(const std::string& key) {
  return web_dir ? file_get(key) : tg::bundle_get(key);
}

void request_cb(WebKitURISchemeRequest* request, gpointer) {
  std::string_view uri = webkit_uri_scheme_request_get_uri(request);
  uri = uri.substr(0, uri.find_first_of("?#"));
  std::string key(uri.substr(std::min(uri.size(), kOrigin.size())));
  if (!key.empty() && key.back() == '/') key += "index.html";
  std::optional<std::string> body = get(key);
  if (!body) {
    key = "/index.html";
    body = get(key);
  }
  auto* owned = new std::string(std::move(*body));
  GBytes* bytes = g_bytes_new_with_free_func(owned->data(), owned->size(), free_string_cb, owned);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  webkit_uri_scheme_request_finish(
      request, stream, static_cast<gint64>(g_bytes_get_size(bytes)), type_for(key));
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

// The page the shell would open on this profile: its remembered build.
std::string profile_start_page() {
  return tg::start_page_for(
      tg::read_start_build(), [](std::string_view key) { return tg::bundle_compressed(key).has_value(); });
}

}  // namespace

int main(int argc, char** argv) {
  const bool profile = argc > 1 && std::string_view(argv[1]) == "--profile";
  if (argc > 2 && std::string_view(argv[1]) == "--dir") web_dir = argv[2];
  tg::apply_rendering_fallback();
  gtk_init(nullptr, nullptr);
  WebKitWebContext* context = profile ? tg::create_web_context() : webkit_web_context_get_default();
  webkit_web_context_register_uri_scheme(context, "tallyglass", request_cb, nullptr, nullptr);
  // Secure like the shell's origin, so the page takes the same paths (Web Crypto).
  webkit_security_manager_register_uri_scheme_as_secure(
      webkit_web_context_get_security_manager(context), "tallyglass");

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1200, 800);
  GtkWidget* view = webkit_web_view_new_with_context(context);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  const std::string start = profile ? profile_start_page() : std::string("tallyglass://localhost/index.html");
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), start.c_str());
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
