#include "rendering_fallback.h"

#include <glib.h>
#include <glib/gstdio.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace tg {

bool needs_software_rendering(const std::string& model_file) {
  gchar* contents = nullptr;
  gsize length = 0;
  if (!g_file_get_contents(model_file.c_str(), &contents, &length, nullptr)) return false;
  std::string text(contents, length);
  g_free(contents);
  // The device tree ends the model line with a NUL byte. That is valid UTF-8,
  // but GLib's validator stops at NUL, so each NUL-free piece is checked.
  for (size_t start = 0; start <= text.size();) {
    size_t nul = text.find('\0', start);
    size_t end = nul == std::string::npos ? text.size() : nul;
    if (!g_utf8_validate_len(text.data() + start, end - start, nullptr)) return false;
    start = end + 1;
  }
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text.find("raspberry") != std::string::npos;
}

bool has_gpu_render_node(const std::string& dri_dir) {
  GDir* dir = g_dir_open(dri_dir.c_str(), 0, nullptr);
  if (!dir) return false;
  bool found = false;
  while (const gchar* name = g_dir_read_name(dir)) {
    if (!g_str_has_prefix(name, "renderD")) continue;
    // A node the user may not open is as good as none: GL would fall back to
    // the software rasteriser anyway.
    gchar* path = g_build_filename(dri_dir.c_str(), name, nullptr);
    found = g_access(path, R_OK | W_OK) == 0;
    g_free(path);
    if (found) break;
  }
  g_dir_close(dir);
  return found;
}

std::optional<Rendering> parse_rendering_override(std::string_view value) {
  if (value == "software") return Rendering::kSoftware;
  if (value == "default") return Rendering::kWebKitDefault;
  return std::nullopt;
}

Rendering choose_rendering(std::optional<Rendering> forced, bool board_needs_software, bool has_render_node) {
  if (forced) return *forced;
  return board_needs_software || !has_render_node ? Rendering::kSoftware : Rendering::kWebKitDefault;
}

void apply_rendering_fallback(const std::string& model_file, const std::string& dri_dir) {
  const char* value = std::getenv(kRenderingVariable);
  const std::optional<Rendering> forced = parse_rendering_override(value ? value : "");
  if (value && *value && !forced) {
    std::fprintf(stderr, "%s=%s is neither software nor default; choosing by the machine\n",
                 kRenderingVariable, value);
  }
  // The files are only read when the choice is not forced.
  const Rendering mode =
      forced ? *forced
             : choose_rendering(
                   std::nullopt, needs_software_rendering(model_file), has_gpu_render_node(dri_dir));
  if (mode != Rendering::kSoftware) return;
  setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 1);
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
}

}  // namespace tg
