/*
 * Turns a page address into the build folder it lies in, and a remembered folder back into the
 * address to open. Both directions measure the folder with one parser, so a versioned folder that
 * settled_build returns passes the exact-length test in start_page_for. Text the parser rejects
 * measures 0, which ends as the empty text in one direction and the root start page in the other.
 */
#include "start_build.h"

#include <cctype>

#include "config.h"
#include "navigation.h"

namespace tg {
namespace {

// One group of 1 to 9 digits (a release number never needs more), then `end`.
bool digits_then(std::string_view s, size_t& at, char end) {
  size_t start = at;
  while (at < s.size() && std::isdigit(static_cast<unsigned char>(s[at])) && at - start < 9) ++at;
  // A tenth digit ends the loop and then fails the test for `end`, so a longer number is refused,
  // not cut short.
  if (at == start || at >= s.size() || s[at] != end) return false;
  ++at;
  return true;
}

// Length of the build folder at the start of `path` ("v/2.4.27/stable/"), or 0.
size_t build_folder_length(std::string_view path) {
  if (path.substr(0, 2) != "v/") return 0;
  size_t at = 2;
  // Each call leaves `at` behind its separator: after "v/2.4.27/" it is 9, where the channel must
  // begin.
  if (!digits_then(path, at, '.') || !digits_then(path, at, '.') || !digits_then(path, at, '/')) return 0;
  for (std::string_view channel : {"stable/", "beta/"}) {
    if (path.substr(at, channel.size()) == channel) return at + channel.size();
  }
  return 0;
}

}  // namespace

std::optional<std::string> settled_build(std::string_view uri) {
  if (!is_asset_origin_uri(uri)) return std::nullopt;
  std::string_view rest = uri.substr(std::string_view(config::kOrigin).size());
  if (rest.empty() || rest.front() != '/') return std::string();
  std::string_view path = rest.substr(1);
  path = path.substr(0, path.find_first_of("?#"));
  size_t folder = build_folder_length(path);
  return std::string(path.substr(0, folder));
}

std::string start_page_for(std::string_view remembered,
                           const std::function<bool(std::string_view key)>& bundle_has) {
  size_t folder = build_folder_length(remembered);
  // The folder must be the whole text: "v/2.4.27/stable/x" measures 16 of its 17 characters and is
  // refused.
  if (folder == 0 || folder != remembered.size()) return config::kStartPage;
  std::string key = "/" + std::string(remembered) + "index.html";
  if (!bundle_has(key)) return config::kStartPage;
  return std::string(config::kOrigin) + "/" + std::string(remembered);
}

}  // namespace tg
