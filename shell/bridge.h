// The shell bridge: the page script and the message handler behind it.
#pragma once

#include <webkit2/webkit2.h>

#include "core/bridge_dispatch.h"

namespace tg {

// Puts the bridge script into the asset origin's top-level pages and answers
// their messages from `table`. The bridge lives as long as the process.
void install_bridge(WebKitWebView* view, WebKitUserContentManager* content, CommandTable table);

}  // namespace tg
