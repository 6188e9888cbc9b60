// The shell bridge: the page script and the message handler behind it.
#pragma once

#include <webkit2/webkit2.h>

#include "core/bridge_dispatch.h"

namespace tg {

// Puts the bridge scripts into the asset origin's top-level pages and answers
// their messages from `table` on a worker. The bridge lives as long as the
// process. False when it cannot be set up (no threads to run commands on).
bool install_bridge(WebKitWebView* view, WebKitUserContentManager* content, CommandTable table) noexcept;

}  // namespace tg
