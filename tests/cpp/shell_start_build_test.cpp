/*
 * Pins the two directions of remembering which bundled build to open. settled_build turns a page
 * address into a build folder such as "v/2.4.27/stable/", and start_page_for turns such remembered
 * text back into an address, falling back to the root page. The second asks a caller-supplied
 * lookup whether the bundle has the build, so it is tested once with a small fixed bundle and once
 * with a lookup that accepts everything.
 */
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>

#include "start_build.h"

namespace {

struct SettledCase {
  const char* name;
  const char* uri;
  // Three outcomes: a folder for a versioned page, an empty string for a page of the app's own
  // origin outside a build, and nullopt for another origin. The empty string and nullopt compare
  // as different, so the table keeps them apart.
  std::optional<std::string> build;
};

class SettledBuild : public ::testing::TestWithParam<SettledCase> {};

TEST_P(SettledBuild, NamesTheBuildAPageBelongsTo) {
  EXPECT_EQ(tg::settled_build(GetParam().uri), GetParam().build);
}

// Only the path counts: a query or fragment after the folder is dropped, and a build named inside
// the query gives "". The version needs three numeric parts and the channel must be a known one.
// The host has to match in full, so "localhost.evil" yields nullopt though it begins with
// "localhost".
INSTANTIATE_TEST_SUITE_P(
    Cases, SettledBuild,
    ::testing::Values(
        SettledCase{"Versioned", "tallyglass://localhost/v/2.4.27/stable/index.html", "v/2.4.27/stable/"},
        SettledCase{"VersionedFolder", "tallyglass://localhost/v/2.4.19/stable/", "v/2.4.19/stable/"},
        SettledCase{"Beta", "tallyglass://localhost/v/2.4.27/beta/", "v/2.4.27/beta/"},
        SettledCase{"QueryAndFragment", "tallyglass://localhost/v/2.4.27/stable/?a=1#b", "v/2.4.27/stable/"},
        SettledCase{"Root", "tallyglass://localhost/index.html", ""},
        SettledCase{"OriginOnly", "tallyglass://localhost", ""},
        SettledCase{"UnknownChannel", "tallyglass://localhost/v/2.4.27/nightly/", ""},
        SettledCase{"TwoNumbers", "tallyglass://localhost/v/2.4/stable/", ""},
        SettledCase{"LettersInVersion", "tallyglass://localhost/v/2.4.x/stable/", ""},
        SettledCase{"VersionInQueryOnly", "tallyglass://localhost/index.html?v/2.4.27/stable/", ""},
        SettledCase{"OtherHost", "tallyglass://localhost.evil/v/2.4.27/stable/", std::nullopt},
        SettledCase{"WebPage", "https://example.com/v/2.4.27/stable/", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

struct StartCase {
  const char* name;
  const char* remembered;
  const char* start;
};

class StartPage : public ::testing::TestWithParam<StartCase> {};

TEST_P(StartPage, OpensTheRememberedBuildOnlyWhenTheBundleHasIt) {
  // Keys start with a slash and name the index file, while remembered text has neither:
  // "v/2.4.27/stable/" is found as "/v/2.4.27/stable/index.html".
  const std::set<std::string> bundle = {"/index.html", "/v/2.4.27/stable/index.html",
                                        "/v/2.4.27/beta/index.html", "/v/2.4.19/stable/index.html"};
  // The set holds std::string and its default ordering can't look up a string_view, hence the
  // conversion.
  auto has = [&](std::string_view key) { return bundle.count(std::string(key)) == 1; };
  EXPECT_EQ(tg::start_page_for(GetParam().remembered, has), GetParam().start);
}

// The remembered text must be the folder exactly, so an added newline, a leading slash or a
// missing final slash leads to the root page. "v/2.4.20/stable/" is well formed and fails only
// because its key is absent.
INSTANTIATE_TEST_SUITE_P(
    Cases, StartPage,
    ::testing::Values(
        StartCase{"Versioned", "v/2.4.27/stable/", "tallyglass://localhost/v/2.4.27/stable/"},
        StartCase{"Beta", "v/2.4.27/beta/", "tallyglass://localhost/v/2.4.27/beta/"},
        StartCase{"Fallback", "v/2.4.19/stable/", "tallyglass://localhost/v/2.4.19/stable/"},
        StartCase{"NothingRemembered", "", "tallyglass://localhost/index.html"},
        StartCase{"BuildNoLongerBundled", "v/2.4.20/stable/", "tallyglass://localhost/index.html"},
        StartCase{"TrailingNewline", "v/2.4.27/stable/\n", "tallyglass://localhost/index.html"},
        StartCase{
            "PathAfterTheFolder", "v/2.4.27/stable/../../index.html", "tallyglass://localhost/index.html"},
        StartCase{"NoTrailingSlash", "v/2.4.27/stable", "tallyglass://localhost/index.html"},
        StartCase{"LeadingSlash", "/v/2.4.27/stable/", "tallyglass://localhost/index.html"},
        StartCase{"OverlongNumber", "v/2.4.1234567890/stable/", "tallyglass://localhost/index.html"}),
    [](const auto& info) { return std::string(info.param.name); });

// A bundle that holds every key, so only the shape of the remembered text
// can send the start back to the root.
class StartPageAnyBundle : public ::testing::TestWithParam<StartCase> {};

TEST_P(StartPageAnyBundle, RefusesMalformedBuildsOnTheirShapeAlone) {
  auto has = [](std::string_view) { return true; };
  EXPECT_EQ(tg::start_page_for(GetParam().remembered, has), GetParam().start);
}

// The limit is nine digits per number: 123456789 is kept and 1234567890 falls back to the root.
// The last row puts the long number first, showing that the limit isn't confined to the final
// part.
INSTANTIATE_TEST_SUITE_P(
    Cases, StartPageAnyBundle,
    ::testing::Values(StartCase{"NineDigitsAreARelease", "v/2.4.123456789/stable/",
                                "tallyglass://localhost/v/2.4.123456789/stable/"},
                      StartCase{"TenDigits", "v/2.4.1234567890/stable/", "tallyglass://localhost/index.html"},
                      StartCase{
                          "TenDigitsFirst", "v/1234567890.4.27/beta/", "tallyglass://localhost/index.html"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
