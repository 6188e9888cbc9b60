/*
 * Tests the choice between WebKit's default rendering and software rendering, from its inputs up
 * to its effect. The inputs are a board model file, a folder searched for a GPU render node and an
 * override variable; all are replaced by temporary files and scoped environment variables. The
 * parts are tested first, then the pure decision, and last tg::apply_rendering_fallback, which
 * joins them and changes the process environment.
 */
#include <glib/gstdio.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "rendering_fallback.h"
#include "shell_test_support.h"

namespace {

using tg::Rendering;
using tg::testing::TempDir;

// Sets or unsets a variable for one scope and puts the old state back.
class EnvVar {
 public:
  EnvVar(const char* name, const char* value) : name_(name) {
    // Copied into a string, because the text getenv returns may be changed or freed by the setenv
    // that follows.
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) setenv(name, value, 1);
    else unsetenv(name);
  }
  ~EnvVar() {
    // An empty optional means the variable was unset before, which is different from being set to
    // an empty string.
    if (old_) setenv(name_, old_->c_str(), 1);
    else unsetenv(name_);
  }
  // A copy would put the old state back a second time, possibly after someone else has set the
  // variable.
  EnvVar(const EnvVar&) = delete;
  EnvVar& operator=(const EnvVar&) = delete;

 private:
  // Only the pointer is kept, so the name has to outlive this object.
  const char* name_;
  std::optional<std::string> old_;
};

struct ModelCase {
  const char* name;
  std::string contents;
  bool software;
};

class RenderingFallback : public ::testing::TestWithParam<ModelCase> {};

TEST_P(RenderingFallback, DecidesFromTheModelFile) {
  TempDir dir;
  std::string path = dir.write("model", GetParam().contents);
  EXPECT_EQ(tg::needs_software_rendering(path), GetParam().software);
}

// The explicit lengths, 31 for 30 visible characters, bring the trailing NUL into the string;
// construction from a plain literal would stop before it. The name matches in either case and
// anywhere in the line, but a file that is not valid UTF-8 is a no even though it contains the
// name.
INSTANTIATE_TEST_SUITE_P(
    Cases, RenderingFallback,
    ::testing::Values(
        ModelCase{"PiModelLineWithNul", std::string("Raspberry Pi 4 Model B Rev 1.4\0", 31), true},
        ModelCase{"CapitalLetters", "RASPBERRY PI 5", true},
        ModelCase{"NameInsideTheLine", "Some vendor raspberry-compatible board", true},
        ModelCase{"AnotherBoard", std::string("Pine64 RockPro64 v2.1\0", 22), false},
        ModelCase{"Empty", "", false}, ModelCase{"NotUtf8", "Raspberry Pi \xff\xfe", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RenderingFallbackFile, MissingFileMeansNoFallback) {
  TempDir dir;
  EXPECT_FALSE(tg::needs_software_rendering(dir.file("does-not-exist")));
}

TEST(RenderNode, FoundOnlyAsRenderDEntry) {
  TempDir dir;
  EXPECT_FALSE(tg::has_gpu_render_node(dir.file("no-such-dir")));
  const std::string dri = dir.file("dri");
  g_mkdir(dri.c_str(), 0755);
  EXPECT_FALSE(tg::has_gpu_render_node(dri));  // empty, as in a container
  // The entries are plain files, not devices, so the check can go only by name.
  dir.write("dri/card0", "");
  dir.write("dri/by-path", "");
  EXPECT_FALSE(tg::has_gpu_render_node(dri));  // a display card without a render node
  dir.write("dri/renderD128", "");
  EXPECT_TRUE(tg::has_gpu_render_node(dri));
}

struct ChoiceCase {
  const char* name;
  const char* variable;  // value of the override variable
  bool board;            // the model file names such a board
  bool render_node;
  Rendering expected;
};

// GoogleTest finds this by argument-dependent lookup. Without it a failing case would be shown as
// raw bytes, pointers included.
void PrintTo(const ChoiceCase& c, std::ostream* os) { *os << c.name; }

class RenderingChoice : public ::testing::TestWithParam<ChoiceCase> {};

// The override text is parsed first, and the board and render node count only if that yields no
// choice.
TEST_P(RenderingChoice, ForcedValueWinsElseTheMachineDecides) {
  const ChoiceCase& c = GetParam();
  EXPECT_EQ(
      tg::choose_rendering(tg::parse_rendering_override(c.variable), c.board, c.render_node), c.expected);
}

// "gpu" is not a known value, so the missing render node decides and gives software. "Software"
// with a capital is not known either, and on a machine with a render node the result is the
// default.
INSTANTIATE_TEST_SUITE_P(
    Cases, RenderingChoice,
    ::testing::Values(
        ChoiceCase{"GpuMachine", "", false, true, Rendering::kWebKitDefault},
        ChoiceCase{"NoRenderNode", "", false, false, Rendering::kSoftware},
        ChoiceCase{"BoardWithRenderNode", "", true, true, Rendering::kSoftware},
        ChoiceCase{"ForcedSoftwareOnGpuMachine", "software", false, true, Rendering::kSoftware},
        ChoiceCase{"ForcedDefaultWithoutRenderNode", "default", false, false, Rendering::kWebKitDefault},
        ChoiceCase{"ForcedDefaultOnBoard", "default", true, false, Rendering::kWebKitDefault},
        ChoiceCase{"UnknownValueIsIgnored", "gpu", false, false, Rendering::kSoftware},
        ChoiceCase{"ValuesAreExact", "Software", false, true, Rendering::kWebKitDefault}),
    [](const auto& info) { return std::string(info.param.name); });

struct ApplyCase {
  const char* name;
  const char* variable;  // nullptr: unset
  std::string model;
  bool render_node;
  const char* expected;  // both WebKit's and GL's variable afterwards
};

void PrintTo(const ApplyCase& c, std::ostream* os) { *os << c.name; }

class RenderingApply : public ::testing::TestWithParam<ApplyCase> {};

// Both variables start as "0": software rendering replaces them, the default
// leaves them exactly as they were.
TEST_P(RenderingApply, SetsBothVariablesOrLeavesThemAlone) {
  const ApplyCase& c = GetParam();
  TempDir dir;
  const std::string model = dir.write("model", c.model);
  const std::string dri = dir.file("dri");
  g_mkdir(dri.c_str(), 0755);
  dir.write("dri/card0", "");
  if (c.render_node) dir.write("dri/renderD128", "");
  // All three guards must be in place before the call, since it reads the first variable and may
  // overwrite the other two; their destructors undo that for later tests.
  EnvVar forced(tg::kRenderingVariable, c.variable);
  EnvVar gl("LIBGL_ALWAYS_SOFTWARE", "0");
  EnvVar compositing("WEBKIT_DISABLE_COMPOSITING_MODE", "0");
  tg::apply_rendering_fallback(model, dri);
  EXPECT_STREQ(std::getenv("LIBGL_ALWAYS_SOFTWARE"), c.expected);
  EXPECT_STREQ(std::getenv("WEBKIT_DISABLE_COMPOSITING_MODE"), c.expected);
}

// PiBoard has a render node and still ends at "1", so the board alone is enough. The generic board
// changes from "0" to "1" when its render node is taken away. An empty override behaves like an
// unset one, and "default" wins even without a render node.
INSTANTIATE_TEST_SUITE_P(
    Cases, RenderingApply,
    ::testing::Values(ApplyCase{"PiBoard", nullptr, std::string("Raspberry Pi 3 Model B\0", 23), true, "1"},
                      ApplyCase{"GpuMachine", nullptr, "Generic x86 board", true, "0"},
                      ApplyCase{"NoRenderNode", nullptr, "Generic x86 board", false, "1"},
                      ApplyCase{"EmptyVariableMeansUnset", "", "Generic x86 board", false, "1"},
                      ApplyCase{"ForcedDefault", "default", "Generic x86 board", false, "0"},
                      ApplyCase{"ForcedSoftware", "software", "Generic x86 board", true, "1"},
                      ApplyCase{"UnknownValue", "fast", "Generic x86 board", true, "0"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
