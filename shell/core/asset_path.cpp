/*
 * Turns the address of a request into a path and that path into bundle keys. request_path cuts and
 * decodes the address, running percent_decode_lenient before to_valid_utf8 because decoded escapes
 * can form invalid byte sequences. candidate_keys then puts back the "/" that request_path took
 * off.
 */
#include "asset_path.h"

#include <glib.h>

namespace tg::asset {

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// GLib's unescapers reject malformed escapes as a whole; a request must never fail
// for that, so bad escapes pass through unchanged instead.
std::string percent_decode_lenient(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // Both digits must lie inside the text. Output is not decoded again, so "%2541" gives "%41".
    if (text[i] == '%' && i + 2 < text.size()) {
      const int hi = hex_value(text[i + 1]);
      const int lo = hex_value(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

std::string to_valid_utf8(std::string bytes) {
  if (g_utf8_validate_len(bytes.data(), bytes.size(), nullptr)) return bytes;
  gchar* fixed = g_utf8_make_valid(bytes.data(), static_cast<gssize>(bytes.size()));
  std::string out(fixed);
  g_free(fixed);
  return out;
}

std::string request_path(std::string_view uri, std::string_view origin) {
  const size_t cut = uri.find_first_of("?#");
  if (cut != std::string_view::npos) uri = uri.substr(0, cut);

  std::string_view path;
  if (uri.substr(0, origin.size()) == origin) path = uri.substr(origin.size());

  // This runs before decoding, so a trailing "%2F" survives as a slash.
  if (!path.empty() && path.back() == '/') path.remove_suffix(1);

  std::string decoded = to_valid_utf8(percent_decode_lenient(path));
  if (decoded.empty()) return "index.html";
  if (decoded.front() == '/') decoded.erase(0, 1);
  return decoded;
}

std::vector<std::string> candidate_keys(std::string_view path) {
  const std::string key = "/" + std::string(path);
  // For "docs": "/docs", "/docs.html", "/docs/index.html", "/index.html". AssetServer::serve
  // relies on the first entry being the path itself.
  return {key, key + ".html", key + "/index.html", "/index.html"};
}

}  // namespace tg::asset
