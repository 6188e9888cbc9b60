// Software rendering on boards whose GPU stack cannot run WebKit's compositor.
#pragma once

#include <string>

namespace tg {

inline constexpr const char* kDeviceModelFile = "/proc/device-tree/model";

// True when the device model file names a Raspberry Pi board. A missing,
// unreadable or non-UTF-8 file means no fallback.
bool needs_software_rendering(const std::string& model_file);

// Must run before any other thread exists and before GTK or WebKit start,
// because both read these variables once at start-up.
void apply_rendering_fallback(const std::string& model_file = kDeviceModelFile);

}  // namespace tg
