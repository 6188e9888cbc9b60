// The local Ollama runtime: finding the tool, probing its server, starting,
// listing, pulling and stopping. Every operation blocks; the bridge runs them
// off the UI thread, so the process slot is shared between threads.
#pragma once

#include <gio/gio.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "result.h"

namespace tg {

struct OllamaSettings {
  // Searched in this order; the first whose status can be read wins, else
  // the PATH (which_program). Linux places only: the shell runs nowhere else.
  std::vector<std::string> candidates = {
      "/usr/local/bin/ollama",
      "/usr/bin/ollama",
  };
  std::string which_program = "which";
  // Stands in for the search above when set (tests pace the lookup with it).
  std::function<Result<std::string>()> lookup;
  std::string host = "127.0.0.1";
  uint16_t port = 11434;
  std::chrono::milliseconds probe_timeout{300};
  std::chrono::milliseconds poll_interval{500};
  int polls = 60;
};

inline constexpr const char* kOllamaNotFound = "Ollama not found. Install from https://ollama.com/download";
inline constexpr const char* kOllamaNoResponse = "Ollama started but did not respond after 30 seconds.";
inline constexpr const char* kInvalidModelArgs =
    "invalid args `model` for command `pull_ollama_model`: expected a model name";

// A model reference as the tool takes it ("llama3.2", "qwen2.5:7b",
// "hf.co/org/name:Q4_K_M", "name@sha256:..."): ASCII letters, digits and
// . _ - : / @, starting with a letter or digit, so it can never read as an
// option. At most 512 bytes.
bool is_model_reference(std::string_view name);

// The page's origin as an OLLAMA_ORIGINS entry. Ollama refuses requests from
// origins it does not know (only loopback http(s) and a few app schemes by
// default); its origin list takes a custom scheme only with a wildcard.
inline constexpr const char* kAppOllamaOrigin = "tallyglass://*";

// OLLAMA_ORIGINS for a server this shell starts: the user's own list (null
// when unset), byte for byte, unless an entry is exactly "*" or the page's
// origin; else that list as the server reads it with ",tallyglass://*" added.
std::string ollama_origins_with_app(const char* existing);

struct OllamaStatus {
  bool installed = false;
  bool running = false;
  std::vector<std::string> models;
};

// The slot holds the one server this shell started. A start never spawns a
// second server while that one lives: concurrent starts and a retry after a
// timed-out start wait for the same process, so the close hook, which kills
// what the slot holds, ends every server the shell started.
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
  // List and pull run the executable locate() finds, as start does.
  Result<std::vector<std::string>> list_models() const;
  Result<Unit> pull(const std::string& model) const;

  // The window-close hook: stop() without a result, and no start spawns
  // anything afterwards (one may still be on its way on a worker). Never waits.
  void kill_started() noexcept;

  // The process id of the server in the slot, while it runs.
  std::optional<pid_t> started_pid() const;

 private:
  Result<std::vector<std::string>> list_models_at(const std::string& executable) const;
  bool started_server_alive() const;  // call with slot_mutex_ held

  OllamaSettings settings_;
  mutable std::mutex slot_mutex_;
  GSubprocess* slot_ = nullptr;  // guarded by slot_mutex_
  bool closed_ = false;          // guarded by slot_mutex_
};

}  // namespace tg
