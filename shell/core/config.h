// Fixed configuration of the shell. There is no configuration file, option or
// environment variable that changes any of it.
#pragma once

#include "tallyglass_release.h"

namespace tg::config {

inline constexpr const char* kProductName = "Tallyglass(Dev)";
inline constexpr const char* kVersion = tg::release::kVersion;
inline constexpr const char* kAppId = "org.tallyglass.tallyglass.dev";

inline constexpr const char* kWindowTitle = "Tallyglass";
inline constexpr int kWindowWidth = 1200;
inline constexpr int kWindowHeight = 800;
inline constexpr int kMinWidth = 360;
inline constexpr int kMinHeight = 560;

// The asset origin: pages of the bundle see it as their own origin.
inline constexpr const char* kScheme = "tallyglass";
inline constexpr const char* kOrigin = "tallyglass://localhost";
inline constexpr const char* kStartPage = "tallyglass://localhost/index.html";

// Policy every served page carries. Loopback http is admitted so local model
// servers and the local demo site work; frames are refused both ways because
// the bridge must never be reachable from a frame (frame-ancestors only works
// as a header, which is why the pages' own policy cannot carry it).
inline constexpr const char* kShellPolicy =
    "default-src 'self'; "
    "connect-src 'self' https: tallyglass://localhost http://localhost:* http://127.0.0.1:*; "
    "script-src 'self'; "
    "style-src 'self' 'unsafe-inline'; "
    "img-src 'self' data: blob:; "
    "font-src 'self' data:; "
    "frame-src 'none'; "
    "frame-ancestors 'none'";

}  // namespace tg::config
