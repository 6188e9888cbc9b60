// The shell bridge's routing, free of WebKit: every message carries the
// per-launch token, names a command of the table and brings its arguments as
// JSON. Routing runs on the UI thread; the routed call runs on a worker.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "result.h"

namespace tg {

// What a command answers: JSON text on success, a plain message on failure.
struct Outcome {
  bool ok = false;
  std::string text;

  static Outcome value(const nlohmann::json& result) { return {true, result.dump()}; }
  static Outcome failure(std::string message) { return {false, std::move(message)}; }
};

using Command = std::function<Outcome(const nlohmann::json& args)>;

class CommandTable {
 public:
  void add(std::string name, Command command) { commands_[std::move(name)] = std::move(command); }
  const Command* find(const std::string& name) const;

 private:
  std::map<std::string, Command> commands_;
};

struct RoutedCall {
  Command command;
  nlohmann::json args;
};

inline constexpr const char* kBridgeRefused = "bridge call refused";
inline constexpr const char* kBridgeTooLarge = "bridge message too large";
inline constexpr const char* kBridgeTooDeep = "bridge message nested too deeply";

// Limits on what a page may send. Real calls are a few hundred bytes and two
// levels deep; anything far beyond that is refused before it is parsed, so a
// hostile message can neither exhaust memory nor recurse the stack away.
inline constexpr size_t kMaxMessageBytes = size_t{64} * 1024;
inline constexpr int kMaxMessageDepth = 32;

// Whether arrays and objects in `text` nest deeper than `limit`. Brackets
// inside strings do not count. Exact for valid JSON; for anything else it
// may overstate the depth but never understates it, so the parser behind it
// never sees deeper nesting.
bool nesting_exceeds(std::string_view text, int limit);

// Checks the message's size, depth and token and looks its command up. A
// message without the right token is refused before its name is even read.
Result<RoutedCall> route_message(const CommandTable& table, std::string_view message, std::string_view token);

// Runs a routed call; anything thrown by a command becomes its failure, so
// nothing escapes into the worker or the toolkit.
Outcome run_call(const RoutedCall& call);

// A fresh random token for one launch (hex of 32 random bytes).
std::string make_launch_token();

// Puts the launch token into the bridge script in place of its placeholder.
std::string render_bridge_script(std::string_view script, std::string_view token);

inline constexpr std::string_view kBridgeTokenPlaceholder = "__TALLYGLASS_BRIDGE_TOKEN__";

}  // namespace tg
