// Request address → request path → lookup candidates.
#include <gtest/gtest.h>

#include "shell/core/asset_path.h"

namespace {

// Given to request_path as the origin in each case. An address that does not begin with it, such
// as the empty one, is expected to map to the root page instead of failing.
constexpr const char* kOrigin = "tallyglass://localhost";

struct PathCase {
  const char* name;
  const char* uri;
  // Expected without the slash that follows the origin. Only one slash is dropped, so an encoded
  // second one, as in /%2Fx, survives and gives /x.
  const char* path;
};

// GoogleTest finds this overload by argument-dependent lookup and shows the case name in its
// output instead of the struct's raw bytes.
void PrintTo(const PathCase& c, std::ostream* os) { *os << c.name; }

class RequestPath : public ::testing::TestWithParam<PathCase> {};

TEST_P(RequestPath, MapsAddressToPath) {
  EXPECT_EQ(tg::asset::request_path(GetParam().uri, kOrigin), GetParam().path);
}

// Escapes become bytes first and the bytes are checked as UTF-8 afterwards: %C3%A9 stays a
// two-byte letter, while a lone %FF turns into EF BF BD. Those expected strings are split before
// the b because a hex escape swallows the hex digits that follow it.
INSTANTIATE_TEST_SUITE_P(
    Cases, RequestPath,
    ::testing::Values(
        PathCase{"BareOrigin", "tallyglass://localhost", "index.html"},
        PathCase{"RootSlash", "tallyglass://localhost/", "index.html"},
        PathCase{"QueryAndFragmentCut", "tallyglass://localhost/index.html?x=1#top", "index.html"},
        PathCase{"FragmentBeforeQuery", "tallyglass://localhost/app.js#a?b", "app.js"},
        PathCase{"QueryOnRoot", "tallyglass://localhost/?v=2", "index.html"},
        PathCase{"OneTrailingSlashRemoved", "tallyglass://localhost/v/2.4.27/stable/", "v/2.4.27/stable"},
        PathCase{"OnlyOneTrailingSlashRemoved", "tallyglass://localhost/v//", "v/"},
        PathCase{"DoubleSlashRoot", "tallyglass://localhost//", ""},
        PathCase{
            "PercentDecoded", "tallyglass://localhost/v/2.4.27/stable/app%2Ejs", "v/2.4.27/stable/app.js"},
        PathCase{"LowerCaseEscapesDecoded", "tallyglass://localhost/v/2.4.27/stable/app%2ejs",
                 "v/2.4.27/stable/app.js"},
        PathCase{"LowerCaseUtf8Escapes", "tallyglass://localhost/%c3%a9t%c3%a9", "\xC3\xA9t\xC3\xA9"},
        PathCase{"EncodedSlashDecodedBeforeLookup", "tallyglass://localhost/v%2F2.4.27%2Fapp.js",
                 "v/2.4.27/app.js"},
        PathCase{"EncodedLeadingSlashDropsOnce", "tallyglass://localhost/%2Fx", "/x"},
        PathCase{"MalformedEscapeKept", "tallyglass://localhost/a%zzb", "a%zzb"},
        PathCase{"TruncatedEscapeKept", "tallyglass://localhost/a%4", "a%4"},
        PathCase{"LonePercentKept", "tallyglass://localhost/%", "%"},
        PathCase{"InvalidUtf8BecomesReplacement", "tallyglass://localhost/a%FFb",
                 "a\xEF\xBF\xBD"
                 "b"},
        PathCase{"ValidUtf8Kept", "tallyglass://localhost/%C3%A9t%C3%A9", "\xC3\xA9t\xC3\xA9"},
        PathCase{"NulByteReplaced", "tallyglass://localhost/a%00b",
                 "a\xEF\xBF\xBD"
                 "b"},
        PathCase{"OtherOriginGivesRoot", "https://example.com/app.js", "index.html"},
        PathCase{"EmptyAddress", "", "index.html"}),
    [](const auto& info) { return std::string(info.param.name); });

// The order decides which key wins a lookup: the exact key comes first and the root page last, so
// the root page answers only when the more specific keys are absent.
TEST(CandidateKeys, TriesPathThenPageThenFolderThenRoot) {
  EXPECT_EQ(tg::asset::candidate_keys("v/2.4.27/stable"),
            (std::vector<std::string>{
                "/v/2.4.27/stable", "/v/2.4.27/stable.html", "/v/2.4.27/stable/index.html", "/index.html"}));
}

TEST(CandidateKeys, RootPageIsItsOwnFirstCandidate) {
  EXPECT_EQ(tg::asset::candidate_keys("index.html").front(), "/index.html");
}

}  // namespace
