/*
 * Checks the way a JSON message takes to a command: route_message vets its size, nesting, token,
 * shape and command name and gives back either a refusal text or a call, which run_call then turns
 * into an Outcome. The routing tests use small local tables, so they need no real tool. Later
 * tests build the real command table and look at its argument checks and its names. Each routed
 * result is tested with ok() before its value or error is read.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "bridge_dispatch.h"
#include "commands.h"
#include "shell_test_support.h"

namespace {

const std::string kToken = "3f1c9a0b2e7d4c5a8b6f0e1d2c3b4a59";

// A table with one command that echoes its arguments.
tg::CommandTable echo_table() {
  tg::CommandTable table;
  // Returning the arguments as the result lets a test see exactly what routing handed to the
  // command.
  table.add("echo", [](const nlohmann::json& args) { return tg::Outcome::value(args); });
  return table;
}

struct RefusalCase {
  const char* name;
  std::string message;
  std::string error;
};

class BridgeRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(BridgeRefusal, RejectsWithAPlainMessage) {
  auto routed = tg::route_message(echo_table(), GetParam().message, kToken);
  ASSERT_FALSE(routed.ok());
  EXPECT_EQ(routed.error(), GetParam().error);
}

// Builds a well-formed message, so that a refusal can only come from the token or the name under
// test.
std::string with_token(const std::string& token, const std::string& name) {
  return nlohmann::json{{"token", token}, {"name", name}, {"args", nlohmann::json::object()}}.dump();
}

// Faults in the token or the shape share one answer, which does not tell the sender what was
// wrong. Only a message with the right token learns that a name is unknown. WrongToken changes
// just the first character, from 3 to 0, and keeps the length.
INSTANTIATE_TEST_SUITE_P(
    Cases, BridgeRefusal,
    ::testing::Values(
        RefusalCase{"MissingToken", R"({"name":"echo","args":{}})", tg::kBridgeRefused},
        RefusalCase{"WrongToken", with_token("0" + kToken.substr(1), "echo"), tg::kBridgeRefused},
        RefusalCase{"TokenPrefix", with_token(kToken.substr(0, 8), "echo"), tg::kBridgeRefused},
        RefusalCase{"EmptyToken", with_token("", "echo"), tg::kBridgeRefused},
        RefusalCase{"TokenNotAString", R"({"token":1,"name":"echo"})", tg::kBridgeRefused},
        RefusalCase{"NotJson", "echo", tg::kBridgeRefused},
        RefusalCase{"NotAnObject", "[\"echo\"]", tg::kBridgeRefused},
        RefusalCase{"NameNotAString", R"({"token":")" + kToken + R"(","name":7})", tg::kBridgeRefused},
        RefusalCase{"UnknownName", with_token(kToken, "spawn_anything"), "unknown command 'spawn_anything'"},
        RefusalCase{"HostOperationName", with_token(kToken, "plugin:window|close"),
                    "unknown command 'plugin:window|close'"},
        RefusalCase{"NameCaseMatters", with_token(kToken, "ECHO"), "unknown command 'ECHO'"}),
    [](const auto& info) { return std::string(info.param.name); });

// Routing and running are separate steps: route_message only finds the command and its arguments,
// and the command's work happens in run_call.
TEST(BridgeRoute, RunsTheNamedCommandWithItsArguments) {
  auto routed = tg::route_message(
      echo_table(), R"({"token":")" + kToken + R"(","name":"echo","args":{"model":"phi3"}})", kToken);
  ASSERT_TRUE(routed.ok()) << routed.error();
  tg::Outcome outcome = tg::run_call(routed.value());
  EXPECT_TRUE(outcome.ok);
  EXPECT_EQ(outcome.text, R"({"model":"phi3"})");
}

struct ArgsCase {
  const char* name;
  std::string args;  // the text after "args": ; empty: no "args" member
  std::string echoed;
};

class BridgeArgs : public ::testing::TestWithParam<ArgsCase> {};

TEST_P(BridgeArgs, ReachTheCommand) {
  std::string message = R"({"token":")" + kToken + R"(","name":"echo")";
  // The message stays open until the closing brace is added in the call below, so the args member
  // can be left out altogether. That differs from sending null, though both must reach the command
  // as an empty object.
  if (!GetParam().args.empty()) message += R"(,"args":)" + GetParam().args;
  auto routed = tg::route_message(echo_table(), message + "}", kToken);
  ASSERT_TRUE(routed.ok()) << routed.error();
  EXPECT_EQ(tg::run_call(routed.value()).text, GetParam().echoed);
}

// The limit counts the whole message: 31 brackets plus the enclosing object make 32 levels.
// Brackets inside a string do not count, and the escaped quote in that case checks that it is not
// taken for the end of the string.
INSTANTIATE_TEST_SUITE_P(
    Cases, BridgeArgs,
    ::testing::Values(ArgsCase{"Missing", "", "{}"}, ArgsCase{"Null", "null", "{}"},
                      ArgsCase{"Object", R"({"model":"phi3"})", R"({"model":"phi3"})"},
                      ArgsCase{"BracketsInsideStringsDoNotNest",
                               R"({"model":"[[[[{{{{\"[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["})",
                               R"({"model":"[[[[{{{{\"[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["})"},
                      ArgsCase{"NestedUpToTheLimit", std::string(31, '[') + std::string(31, ']'),
                               std::string(31, '[') + std::string(31, ']')}),
    [](const auto& info) { return std::string(info.param.name); });

// Refused before parsing, with a plain message: nothing deep is ever built,
// copied or printed, so the shell cannot run out of stack.
TEST(BridgeRoute, DeepOrHugeMessagesAreRefused) {
  // Adds one open object around each case, so 32 brackets make 33 levels, one more than allowed.
  const std::string head = R"({"token":")" + kToken + R"(","name":"echo","args":)";
  struct {
    std::string args;
    const char* error;
  } cases[] = {
      {std::string(1000000, '[') + std::string(1000000, ']'), tg::kBridgeTooLarge},
      {std::string(20000, '[') + std::string(20000, ']'), tg::kBridgeTooDeep},
      {std::string(10000, '[') + "{\"a\":" + std::string(10000, '['), tg::kBridgeTooDeep},
      {std::string(32, '[') + std::string(32, ']'), tg::kBridgeTooDeep},
      {R"({"model":")" + std::string(70000, 'x') + R"("})", tg::kBridgeTooLarge},
  };
  // Size is judged before depth: two million brackets are reported as too large, 40,000 as too
  // deep. The third case never closes its brackets, yet it is refused for depth and not as broken
  // JSON.
  for (const auto& c : cases) {
    auto routed = tg::route_message(echo_table(), head + c.args + "}", kToken);
    ASSERT_FALSE(routed.ok());
    EXPECT_EQ(routed.error(), c.error);
  }
}

// Both tokens are empty and therefore equal, so a plain comparison would let this message in. An
// empty launch token has to refuse by itself.
TEST(BridgeRoute, AShellWithoutATokenRefusesEverything) {
  EXPECT_FALSE(tg::route_message(echo_table(), R"({"token":"","name":"echo"})", "").ok());
}

TEST(BridgeRoute, ThrowingCommandBecomesItsFailure) {
  tg::CommandTable table;
  // The return type must be written out, since a lambda that only throws would be deduced to
  // return void.
  table.add("boom", [](const nlohmann::json&) -> tg::Outcome { throw std::runtime_error("boom failed"); });
  table.add("odd", [](const nlohmann::json&) -> tg::Outcome { throw 42; });
  // An exception derived from std::exception passes on its what() text. Any other thrown value,
  // such as the 42, has no text to offer and gives the fixed message.
  for (auto [name, text] : {std::pair{"boom", "boom failed"}, std::pair{"odd", "command failed"}}) {
    auto routed =
        tg::route_message(table, R"({"token":")" + kToken + R"(","name":")" + name + R"("})", kToken);
    ASSERT_TRUE(routed.ok());
    tg::Outcome outcome = tg::run_call(routed.value());
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.text, text);
  }
}

// Two launches must not share a token, and the script must contain it in place of the placeholder
// with the quotes around it intact.
TEST(BridgeToken, EachLaunchGetsItsOwnToken) {
  std::string a = tg::make_launch_token();
  EXPECT_EQ(a.size(), 64u);
  EXPECT_NE(a, tg::make_launch_token());
  EXPECT_EQ(
      tg::render_bridge_script("const t = '__TALLYGLASS_BRIDGE_TOKEN__';", a), "const t = '" + a + "';");
}

struct PullArgsCase {
  const char* name;
  nlohmann::json args;
  const char* error;
};

class PullArguments : public ::testing::TestWithParam<PullArgsCase> {};

// The runtime would find no tool (an empty candidate list and an empty PATH),
// so only the argument check can give these messages.
TEST_P(PullArguments, AreRefusedBeforeTheCommandRuns) {
  tg::OllamaSettings nowhere;
  nowhere.candidates = {};
  tg::testing::ScopedEnv path("PATH", "/nonexistent");
  auto table = tg::make_command_table(std::make_shared<tg::OllamaRuntime>(nowhere));
  // Calls the table entry directly, without route_message, so arguments that are not an object can
  // be handed to the command as well.
  tg::Outcome outcome = (*table.find("pull_ollama_model"))(GetParam().args);
  EXPECT_FALSE(outcome.ok);
  EXPECT_EQ(outcome.text, GetParam().error);
}

// One text serves a missing model, a model of the wrong type and arguments that are not an object.
const char* kNotAString = "invalid args `model` for command `pull_ollama_model`: expected a string";

// OptionAsModel is a proper string but starts with a dash, which a command line tool would read as
// an option. It and the empty name get a different message from the type errors.
INSTANTIATE_TEST_SUITE_P(
    Cases, PullArguments,
    ::testing::Values(PullArgsCase{"NoModel", nlohmann::json::object(), kNotAString},
                      PullArgsCase{"NumberModel", {{"model", 3}}, kNotAString},
                      PullArgsCase{"ArgumentsNotAnObject", "phi3", kNotAString},
                      PullArgsCase{"OptionAsModel", {{"model", "--insecure"}}, tg::kInvalidModelArgs},
                      PullArgsCase{"EmptyModel", {{"model", ""}}, tg::kInvalidModelArgs}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CommandTable, OffersExactlyTheFiveCommands) {
  auto table = tg::make_command_table(std::make_shared<tg::OllamaRuntime>());
  for (const char* name :
       {"check_ollama", "start_ollama", "stop_ollama", "pull_ollama_model", "list_ollama_models"}) {
    EXPECT_NE(table.find(name), nullptr) << name;
  }
  // A name that is not in the table gives a null pointer, so callers must test the result before
  // they use it.
  EXPECT_EQ(table.find("ollama_serve"), nullptr);
}

}  // namespace
