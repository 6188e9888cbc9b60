// The local Ollama runtime: finding the tool, probing its server, starting,
// listing, pulling and stopping. Every operation blocks; the bridge runs them
// off the UI thread, so the process slot is shared between threads.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

#include "result.h"

typedef struct _GSubprocess GSubprocess;

namespace tg {

struct OllamaSettings {
  // Searched in this order; the first whose status can be read wins.
  std::vector<std::string> candidates = {
      "/usr/local/bin/ollama",
      "/usr/bin/ollama",
      "/opt/homebrew/bin/ollama",
      "C:\\Program Files\\Ollama\\ollama.exe",
      "C:\\Program Files (x86)\\Ollama\\ollama.exe",
  };
  std::string which_program = "which";
  // Run through PATH by list and pull.
  std::string tool = "ollama";
  std::string host = "127.0.0.1";
  uint16_t port = 11434;
  std::chrono::milliseconds probe_timeout{300};
  std::chrono::milliseconds poll_interval{500};
  int polls = 60;
};

inline constexpr const char* kOllamaNotFound =
    "Ollama not found. Install from https://ollama.com/download";
inline constexpr const char* kOllamaNoResponse =
    "Ollama started but did not respond after 30 seconds.";

struct OllamaStatus {
  bool installed = false;
  bool running = false;
  std::vector<std::string> models;
};

class OllamaRuntime {
 public:
  explicit OllamaRuntime(OllamaSettings settings = {});
  // Drops the handle without signalling: only stop() and the close hook kill.
  ~OllamaRuntime();
  OllamaRuntime(const OllamaRuntime&) = delete;
  OllamaRuntime& operator=(const OllamaRuntime&) = delete;
  OllamaRuntime(OllamaRuntime&&) = delete;
  OllamaRuntime& operator=(OllamaRuntime&&) = delete;

  Result<std::string> locate() const;
  bool probe() const;

  OllamaStatus check() const;
  Result<Unit> start();
  Result<Unit> stop();
  Result<std::vector<std::string>> list_models() const;
  Result<Unit> pull(const std::string& model) const;

  // The window-close hook: stop() without a result. Never waits.
  void kill_started() noexcept;

  // The process id of the server in the slot, while it runs.
  std::optional<pid_t> started_pid() const;

 private:
  OllamaSettings settings_;
  mutable std::mutex slot_mutex_;
  GSubprocess* slot_ = nullptr;  // guarded by slot_mutex_
};

}  // namespace tg
