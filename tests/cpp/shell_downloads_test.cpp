/*
 * Runs a table of suggested file names through tg::unique_download_path and compares the complete
 * path that comes back. Which files exist is answered by a lambda over the case's own set, so
 * collisions are set up in the table and not on disk. The cases cover numbering on collision, the
 * removal of folders and control characters, and the fallback name.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "downloads.h"

namespace {

struct DownloadCase {
  const char* name;
  std::string suggested;
  // Full paths, because the lookup is asked about the whole candidate path; a bare file name here
  // would never match.
  std::set<std::string> taken;
  std::string expected;
};

class DownloadPath : public ::testing::TestWithParam<DownloadCase> {};

TEST_P(DownloadPath, NeverReplacesAFileNorLeavesTheFolder) {
  const auto& c = GetParam();
  auto path = tg::unique_download_path(
      "/home/u/Downloads", c.suggested, [&](const std::string& p) { return c.taken.count(p) > 0; });
  EXPECT_EQ(path, c.expected);
}

// With a.json and a (1).json taken, counting goes on to a (2).json. The number goes before the
// extension, or at the end when there is none. "../../.bashrc" loses its folders and its leading
// dot.
INSTANTIATE_TEST_SUITE_P(
    Cases, DownloadPath,
    ::testing::Values(
        DownloadCase{"FreeName", "tgl-pages-30d.csv", {}, "/home/u/Downloads/tgl-pages-30d.csv"},
        DownloadCase{"TakenNameNumbered",
                     "tgl-pages-30d.csv",
                     {"/home/u/Downloads/tgl-pages-30d.csv"},
                     "/home/u/Downloads/tgl-pages-30d (1).csv"},
        DownloadCase{"NumbersCountUp",
                     "a.json",
                     {"/home/u/Downloads/a.json", "/home/u/Downloads/a (1).json"},
                     "/home/u/Downloads/a (2).json"},
        DownloadCase{"NoExtension", "report", {"/home/u/Downloads/report"}, "/home/u/Downloads/report (1)"},
        DownloadCase{"PathTraversal", "../../.bashrc", {}, "/home/u/Downloads/bashrc"},
        DownloadCase{"BackslashPath", "..\\..\\evil.csv", {}, "/home/u/Downloads/evil.csv"},
        DownloadCase{"ControlCharacters", "a\nb\x01.csv", {}, "/home/u/Downloads/ab.csv"},
        DownloadCase{"NothingUsable", "../..", {}, "/home/u/Downloads/download"},
        DownloadCase{"Empty", "", {}, "/home/u/Downloads/download"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
