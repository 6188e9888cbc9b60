// Saving the files that pages download.
#pragma once

#include <webkit2/webkit2.h>

namespace tg {

// Every download of the context is saved in the user's Downloads folder
// under a name no earlier file has.
void handle_downloads(WebKitWebContext* context);

}  // namespace tg
