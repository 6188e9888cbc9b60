// The asset origin handler: serves the embedded app bundle under the shell's
// own URI scheme.
#pragma once

#include <webkit2/webkit2.h>

// Registers the scheme on `ctx` as secure and CORS-enabled and answers its
// requests from the bundle. Call before the first page loads.
void tg_register_asset_scheme(WebKitWebContext* ctx);
