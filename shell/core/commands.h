// The commands the bridge offers: the five for the local model runtime, and
// tgl_open_downloads, which shows the Downloads folder.
#pragma once

#include <memory>

#include "bridge_dispatch.h"
#include "ollama.h"

namespace tg {

CommandTable make_command_table(std::shared_ptr<OllamaRuntime> runtime);

}  // namespace tg
