/*
 * Sorts an address by comparing prefixes, without parsing it; the asset origin is tested first,
 * and whatever matches no rule is refused.
 */
#include "navigation.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "config.h"

namespace tg {
namespace {

bool starts_with_nocase(std::string_view s, std::string_view prefix) {
  // The size check keeps std::equal inside `s`; the casts are needed because std::tolower is
  // undefined for negative char values.
  return s.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), s.begin(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
         });
}

}  // namespace

bool is_asset_origin_uri(std::string_view uri) {
  std::string_view origin = config::kOrigin;
  if (uri.substr(0, origin.size()) != origin) return false;
  // The origin must end here: "tallyglass://localhost.evil/" or
  // "tallyglass://localhost:80@evil/" are other hosts.
  return uri.size() == origin.size() || uri[origin.size()] == '/' || uri[origin.size()] == '?' ||
         uri[origin.size()] == '#';
}

NavigationVerdict classify_navigation(std::string_view uri) {
  if (is_asset_origin_uri(uri)) return NavigationVerdict::kStay;
  // A blob address carries its origin after the five characters of "blob:", so the rest must pass
  // the same origin test.
  if (uri.substr(0, 5) == "blob:" && is_asset_origin_uri(uri.substr(5))) return NavigationVerdict::kStay;
  if (starts_with_nocase(uri, "https://") || starts_with_nocase(uri, "http://") ||
      starts_with_nocase(uri, "mailto:")) {
    return NavigationVerdict::kOpenExternal;
  }
  return NavigationVerdict::kRefuse;
}

}  // namespace tg
