// Software rendering where WebKit's GPU path cannot help: boards whose GPU stack
// cannot run WebKit's compositor, and machines without a GPU render node, where
// compositing with GL on a software rasteriser costs over a second before the
// first frame shows.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tg {

inline constexpr const char* kDeviceModelFile = "/proc/device-tree/model";
inline constexpr const char* kDriDir = "/dev/dri";
// "software" or "default" forces the choice, for diagnosis; anything else is ignored.
inline constexpr const char* kRenderingVariable = "TALLYGLASS_RENDERING";

enum class Rendering { kWebKitDefault, kSoftware };

// True when the device model file names a Raspberry Pi board. A missing,
// unreadable or non-UTF-8 file means no fallback.
bool needs_software_rendering(const std::string& model_file);

// True when `dri_dir` holds a render node (renderD*) this process may open.
bool has_gpu_render_node(const std::string& dri_dir);

// The forced choice a value of the override variable names, if any.
std::optional<Rendering> parse_rendering_override(std::string_view value);

// A forced choice wins; otherwise software on such a board or without a render node.
Rendering choose_rendering(std::optional<Rendering> forced, bool board_needs_software, bool has_render_node);

// Must run before any other thread exists and before GTK or WebKit start,
// because both read the variables it sets once at start-up.
void apply_rendering_fallback(const std::string& model_file = kDeviceModelFile,
                              const std::string& dri_dir = kDriDir);

}  // namespace tg
