/*
 * Checks two choices made from ordered lists: the language tags a page gets from desktop locale
 * names, and the folder that supplies translation catalogues. In both, earlier entries come first.
 * The folder test passes in its own predicate, so no real folder is needed.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "shell/core/languages.h"
#include "shell/core/translation.h"

namespace {

struct Case {
  const char* name;
  std::vector<std::string_view> names;
  std::vector<std::string> tags;
};

// Names that reduce to the same tag give it once: de_AT.UTF-8@euro, de_AT@euro and de_AT all
// become de-AT, so with de and the dropped C five names yield two tags.
TEST(WebLanguages, DesktopNamesBecomePageTags) {
  const std::vector<Case> cases = {
      {"a German desktop", {"de_DE.UTF-8", "de_DE", "de.UTF-8", "de", "C"}, {"de-DE", "de"}},
      {"LANGUAGE lists several",
       {"pt_BR", "pt", "fr_FR.UTF-8", "fr_FR", "fr", "C"},
       {"pt-BR", "pt", "fr-FR", "fr"}},
      {"codeset and modifier dropped",
       {"de_AT.UTF-8@euro", "de_AT@euro", "de_AT", "de", "C"},
       {"de-AT", "de"}},
      {"only C", {"C"}, {}},
      {"POSIX and C.UTF-8", {"C.UTF-8", "POSIX", "C"}, {}},
      {"odd names left out", {"", "ja_JP", "x y", "ja"}, {"ja-JP", "ja"}},
  };
  for (const Case& c : cases) EXPECT_EQ(tg::web_languages(c.names), c.tags) << c.name;
}

}  // namespace

namespace {

TEST(LocaleDir, FirstFolderHoldingCataloguesElseTheInstalledOne) {
  const std::vector<std::string> candidates = {"/b/locale", "/locale", "/usr/share/locale"};
  const auto only = [](const std::string& dir) { return [dir](const std::string& d) { return d == dir; }; };
  EXPECT_EQ(tg::pick_locale_dir(candidates, only("/b/locale")), "/b/locale")
      << "the build beside the program";
  EXPECT_EQ(tg::pick_locale_dir(candidates, only("/locale")), "/locale") << "the build above the test twin";
  // With no match the last candidate is the answer; an empty list gives an empty string.
  EXPECT_EQ(tg::pick_locale_dir(candidates, only("nowhere")), "/usr/share/locale")
      << "installed, even when empty";
  EXPECT_EQ(tg::pick_locale_dir({}, only("nowhere")), "");
}

}  // namespace
