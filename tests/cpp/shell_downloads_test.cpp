/*
 * Checks which path a download gets from the name suggested for it, and what opening the Downloads
 * folder reports when no application can show it. The path cases form a table run by one
 * parameterised test, where a set of strings stands in for the disk, so no file is touched. The
 * folder test works on a temporary directory instead and points the XDG variables at it, then has
 * GLib reread its special folders before the call.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "downloads.h"
#include "shell_test_support.h"

namespace {

// The taken entries are full paths, not bare names, because the lookup is asked about the whole
// candidate path.
struct DownloadCase {
  const char* name;
  std::string suggested;
  std::set<std::string> taken;
  std::string expected;
};

class DownloadPath : public ::testing::TestWithParam<DownloadCase> {};

TEST_P(DownloadPath, NeverReplacesAFileNorLeavesTheFolder) {
  const auto& c = GetParam();
  // The callback says whether a candidate exists, and the number rises until it answers no: with
  // a.json and "a (1).json" taken, the result is "a (2).json".
  auto path = tg::unique_download_path(
      "/home/u/Downloads", c.suggested, [&](const std::string& p) { return c.taken.count(p) > 0; });
  EXPECT_EQ(path, c.expected);
}

// The number goes before the extension, or at the end if there is none. Only the part after the
// last slash or backslash survives, without leading dots, so "../../.bashrc" becomes "bashrc";
// when nothing is left, the name is "download".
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

namespace {

// With no file manager registered for folders, the reason GIO gives is the
// whole answer: the page puts "Could not open the Downloads folder" before it.
// The XDG variables must be set before GLib first reads them in this process.
TEST(OpenDownloads, NoFileManagerGivesTheReasonAlone) {
  tg::testing::TempDir dir;
  std::string downloads = dir.file("Downloads");
  g_mkdir_with_parents(dir.file("config").c_str(), 0700);
  dir.write("config/user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"" + downloads + "\"\n");
  tg::testing::ScopedEnv config("XDG_CONFIG_HOME", dir.file("config"));
  tg::testing::ScopedEnv config_dirs("XDG_CONFIG_DIRS", dir.file("config"));
  // This data folder is never filled, so GIO finds no desktop entries there and has no handler for
  // folders, even on a machine with a file manager installed.
  tg::testing::ScopedEnv data("XDG_DATA_HOME", dir.file("data"));
  tg::testing::ScopedEnv data_dirs("XDG_DATA_DIRS", dir.file("data"));
  g_reload_user_special_dirs_cache();

  auto opened = tg::open_downloads_folder();
  ASSERT_FALSE(opened.ok());
  EXPECT_EQ(opened.error(), "No application is registered as handling this file");
  // The test itself never creates this folder, so its presence shows that the call made it before
  // trying to open it, and that it followed user-dirs.dirs.
  EXPECT_TRUE(g_file_test(downloads.c_str(), G_FILE_TEST_IS_DIR));
}

}  // namespace
