/*
 * Decides whether a message from the page may run a command, and runs it. route_message applies
 * its checks from cheapest to most specific: size, nesting, JSON shape, token, then command name.
 * What it returns is passed to run_call, which turns exceptions into failures. The token it
 * compares against is made by make_launch_token and reaches the page through render_bridge_script,
 * so both must be given the same value.
 */
#include "bridge_dispatch.h"

#include <sys/random.h>

#include <array>
#include <cstdint>
#include <exception>

namespace tg {
namespace {

// Compares without an early exit, so timing does not tell how much matched.
bool same_token(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

}  // namespace

bool nesting_exceeds(std::string_view text, int limit) {
  int depth = 0;
  bool in_string = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (in_string) {
      // Skips the escaped character, so the quote in \" does not end the string.
      if (c == '\\') ++i;
      else if (c == '"') in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return true;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return false;
}

// The pointer refers into the map and stays valid when other commands are added.
const Command* CommandTable::find(const std::string& name) const {
  auto it = commands_.find(name);
  return it == commands_.end() ? nullptr : &it->second;
}

Result<RoutedCall> route_message(const CommandTable& table, std::string_view message,
                                 std::string_view token) {
  if (message.size() > kMaxMessageBytes) return Result<RoutedCall>::failure(kBridgeTooLarge);
  if (nesting_exceeds(message, kMaxMessageDepth)) return Result<RoutedCall>::failure(kBridgeTooDeep);
  // Malformed JSON gives a discarded value, which is not an object and so is refused below.
  auto parsed = nlohmann::json::parse(message, nullptr, /*allow_exceptions=*/false);
  if (!parsed.is_object()) return Result<RoutedCall>::failure(kBridgeRefused);
  auto sent_token = parsed.find("token");
  // An empty expected token refuses every message. The string check must precede get_ref, which
  // throws on another type.
  if (token.empty() || sent_token == parsed.end() || !sent_token->is_string() ||
      !same_token(sent_token->get_ref<const std::string&>(), token)) {
    return Result<RoutedCall>::failure(kBridgeRefused);
  }
  auto name = parsed.find("name");
  if (name == parsed.end() || !name->is_string()) return Result<RoutedCall>::failure(kBridgeRefused);
  const auto& command_name = name->get_ref<const std::string&>();
  const Command* command = table.find(command_name);
  if (!command) return Result<RoutedCall>::failure("unknown command '" + command_name + "'");
  auto args = parsed.find("args");
  // The command is copied, so the call does not depend on the table. Missing or null args become
  // {}; other types pass through, so commands check the shape themselves.
  return Result<RoutedCall>::success(
      {*command, args == parsed.end() || args->is_null() ? nlohmann::json::object() : *args});
}

Outcome run_call(const RoutedCall& call) {
  try {
    return call.command(call.args);
  } catch (const std::exception& e) {
    return Outcome::failure(e.what());
  } catch (...) {
    return Outcome::failure("command failed");
  }
}

std::string make_launch_token() {
  std::array<unsigned char, 32> bytes{};
  size_t filled = 0;
  while (filled < bytes.size()) {
    ssize_t n = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (n > 0) filled += static_cast<size_t>(n);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string token;
  // Two digits per byte, high half first: 0xA3 gives "a3", 64 characters in all.
  for (unsigned char b : bytes) {
    token += kHex[b >> 4];
    token += kHex[b & 0x0F];
  }
  return token;
}

std::string render_bridge_script(std::string_view script, std::string_view token) {
  std::string out(script);
  for (size_t at = out.find(kBridgeTokenPlaceholder); at != std::string::npos;
       at = out.find(kBridgeTokenPlaceholder, at + token.size())) {
    out.replace(at, kBridgeTokenPlaceholder.size(), token);
  }
  return out;
}

}  // namespace tg
