// Where an address may be shown: the window never leaves the asset origin.
#pragma once

#include <string_view>

namespace tg {

// True for addresses on the asset origin itself (scheme and host exactly).
bool is_asset_origin_uri(std::string_view uri);

enum class NavigationVerdict {
  kStay,          // load it in the window
  kOpenExternal,  // hand it to the desktop's default browser or mail program
  kRefuse,        // drop it
};

// Pages of the asset origin and their own object addresses stay; web and mail
// links go to the desktop; every other scheme (file:, data:, javascript:, a
// foreign blob:) is dropped so a page can never open local files or programs.
NavigationVerdict classify_navigation(std::string_view uri);

}  // namespace tg
