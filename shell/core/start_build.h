// Which build a start opens. The page moves itself to the bundled build that
// fits the active site's plugin; the shell remembers where the last run
// settled and starts there, so a returning user's first page is the one that
// stays (no root page drawn, and a vault's passphrase asked for once).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tg {

// The build a committed page address belongs to: "v/2.4.27/stable/" for
// "tallyglass://localhost/v/2.4.27/stable/index.html", "" for any other page
// of the asset origin (the root build), nothing for addresses elsewhere.
std::optional<std::string> settled_build(std::string_view uri);

// The address a start opens for the remembered text: its versioned build
// when the text is exactly one ("v/<n>.<n>.<n>/stable/" or ".../beta/") and
// the bundle holds that build's page, otherwise the root start page.
std::string start_page_for(std::string_view remembered,
                           const std::function<bool(std::string_view key)>& bundle_has);

}  // namespace tg
