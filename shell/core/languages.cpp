/*
 * Turns locale names into language tags, keeping their order and skipping names with characters
 * other than letters, digits and hyphens.
 */
#include "languages.h"

#include <algorithm>

namespace tg {

std::vector<std::string> web_languages(const std::vector<std::string_view>& names) {
  std::vector<std::string> tags;
  for (std::string_view name : names) {
    // Cut before the comparison, so "C.UTF-8" is left out like "C".
    name = name.substr(0, name.find_first_of(".@"));
    if (name.empty() || name == "C" || name == "POSIX") continue;
    std::string tag(name);
    std::replace(tag.begin(), tag.end(), '_', '-');
    const bool plain = std::all_of(tag.begin(), tag.end(), [](char c) {
      return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
    });
    if (!plain || tag.size() > 35) continue;
    // "de_AT.UTF-8" and "de_AT" give one "de-AT".
    if (std::find(tags.begin(), tags.end(), tag) == tags.end()) tags.push_back(tag);
  }
  return tags;
}

}  // namespace tg
