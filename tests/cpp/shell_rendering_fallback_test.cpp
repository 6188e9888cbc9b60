#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "rendering_fallback.h"
#include "shell_test_support.h"

namespace {

using tg::testing::ScopedEnv;
using tg::testing::TempDir;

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

INSTANTIATE_TEST_SUITE_P(
    Cases, RenderingFallback,
    ::testing::Values(
        ModelCase{"PiModelLineWithNul", std::string("Raspberry Pi 4 Model B Rev 1.4\0", 31), true},
        ModelCase{"CapitalLetters", "RASPBERRY PI 5", true},
        ModelCase{"NameInsideTheLine", "Some vendor raspberry-compatible board", true},
        ModelCase{"AnotherBoard", std::string("Pine64 RockPro64 v2.1\0", 22), false},
        ModelCase{"Empty", "", false},
        ModelCase{"NotUtf8", "Raspberry Pi \xff\xfe", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RenderingFallbackFile, MissingFileMeansNoFallback) {
  TempDir dir;
  EXPECT_FALSE(tg::needs_software_rendering(dir.file("does-not-exist")));
}

TEST(RenderingFallbackApply, SetsBothVariablesOverOldValues) {
  TempDir dir;
  std::string path = dir.write("model", std::string("Raspberry Pi 3 Model B\0", 23));
  ScopedEnv gl("LIBGL_ALWAYS_SOFTWARE", "0");
  ScopedEnv compositing("WEBKIT_DISABLE_COMPOSITING_MODE", "0");
  tg::apply_rendering_fallback(path);
  EXPECT_STREQ(std::getenv("LIBGL_ALWAYS_SOFTWARE"), "1");
  EXPECT_STREQ(std::getenv("WEBKIT_DISABLE_COMPOSITING_MODE"), "1");
}

TEST(RenderingFallbackApply, LeavesTheEnvironmentAloneElsewhere) {
  TempDir dir;
  std::string path = dir.write("model", "Generic x86 board");
  ScopedEnv gl("LIBGL_ALWAYS_SOFTWARE", "0");
  unsetenv("WEBKIT_DISABLE_COMPOSITING_MODE");
  tg::apply_rendering_fallback(path);
  EXPECT_STREQ(std::getenv("LIBGL_ALWAYS_SOFTWARE"), "0");
  EXPECT_EQ(std::getenv("WEBKIT_DISABLE_COMPOSITING_MODE"), nullptr);
}

}  // namespace
