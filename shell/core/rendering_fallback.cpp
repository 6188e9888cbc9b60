#include "rendering_fallback.h"

#include <glib.h>

#include <algorithm>
#include <cctype>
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

void apply_rendering_fallback(const std::string& model_file) {
  if (!needs_software_rendering(model_file)) return;
  setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 1);
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
}

}  // namespace tg
