// Bridge dispatch: any message a page could post, with and without the token.
#include <nlohmann/json.hpp>

#include "fuzz_support.h"
#include "shell/core/bridge_dispatch.h"
#include "shell/core/ollama.h"

namespace {

const std::string kToken = "3f1c9a0b2e7d4c5a8b6f0e1d2c3b4a59";

tg::CommandTable make_table() {
  tg::CommandTable table;
  table.add("echo", [](const nlohmann::json& args) { return tg::Outcome::value(args); });
  table.add("pull_ollama_model", [](const nlohmann::json& args) {
    auto model = args.is_object() ? args.find("model") : args.end();
    if (model == args.end() || !model->is_string()) return tg::Outcome::failure("not a string");
    const auto& name = model->get_ref<const std::string&>();
    bool ok = tg::is_model_reference(name);
    if (ok)
      FUZZ_CHECK(!name.empty() && name[0] != '-' &&
                 name.find_first_of(" \t\r\n\"';&|$`") == std::string::npos);
    return ok ? tg::Outcome::value(nullptr) : tg::Outcome::failure("invalid");
  });
  return table;
}

// The depth nlohmann itself sees, for comparing with the pre-parse check.
int depth_of(const nlohmann::json& j) {
  int deepest = 0;
  std::vector<std::pair<const nlohmann::json*, int>> stack{{&j, 0}};
  while (!stack.empty()) {
    auto [node, depth] = stack.back();
    stack.pop_back();
    if (!node->is_structured()) continue;
    deepest = std::max(deepest, depth + 1);
    for (const auto& child : *node) stack.push_back({&child, depth + 1});
  }
  return deepest;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const tg::CommandTable table = make_table();
  std::string_view raw(reinterpret_cast<const char*>(data), size);

  // The raw input as a whole message, and as the arguments of a message with
  // the right token, so the fuzzer gets past the token check.
  for (const std::string& message :
       {std::string(raw), R"({"token":")" + kToken + R"(","name":"echo","args":)" + std::string(raw) + "}",
        R"({"token":")" + kToken + R"(","name":"pull_ollama_model","args":{"model":)" + std::string(raw) +
            "}}"}) {
    auto routed = tg::route_message(table, message, kToken);
    if (!routed.ok()) {
      FUZZ_CHECK(!routed.error().empty());
      continue;
    }
    FUZZ_CHECK(message.size() <= tg::kMaxMessageBytes);
    tg::Outcome outcome = tg::run_call(routed.value());
    if (outcome.ok) FUZZ_CHECK(valid_utf8(outcome.text) || !valid_utf8(message));
  }

  // The pre-parse check never sees less nesting than the parser builds, and
  // for valid JSON it sees exactly as much. (The parser stops at a NUL byte,
  // the check reads on, so after a NUL it may see more.)
  auto parsed = nlohmann::json::parse(raw, nullptr, false);
  if (!parsed.is_discarded()) {
    int depth = depth_of(parsed);
    if (depth > 0) FUZZ_CHECK(tg::nesting_exceeds(raw, depth - 1));
    if (raw.find('\0') == std::string_view::npos) FUZZ_CHECK(!tg::nesting_exceeds(raw, depth));
  }
  return 0;
}
