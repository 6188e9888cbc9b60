// The five local model runtime commands as the bridge offers them.
#pragma once

#include <memory>

#include "bridge_dispatch.h"
#include "ollama.h"

namespace tg {

CommandTable make_command_table(std::shared_ptr<OllamaRuntime> runtime);

}  // namespace tg
