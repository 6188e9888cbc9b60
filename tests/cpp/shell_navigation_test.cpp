/*
 * Checks how tg::classify_navigation sorts an address into one of three verdicts: stay in the
 * window, open outside it, or refuse. The table holds near misses beside the addresses they
 * imitate, so loosening a comparison shows up as a failed case.
 */
#include <gtest/gtest.h>

#include <string>

#include "navigation.h"

namespace {

using tg::NavigationVerdict;

struct NavCase {
  const char* name;
  const char* uri;
  NavigationVerdict verdict;
};

class Navigation : public ::testing::TestWithParam<NavCase> {};

TEST_P(Navigation, KeepsTheWindowOnItsOrigin) {
  EXPECT_EQ(tg::classify_navigation(GetParam().uri), GetParam().verdict);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Navigation,
    ::testing::Values(
        NavCase{"StartPage", "tallyglass://localhost/index.html", NavigationVerdict::kStay},
        NavCase{
            "VersionedBuild", "tallyglass://localhost/v/2.4.0/stable/index.html", NavigationVerdict::kStay},
        NavCase{"OriginOnly", "tallyglass://localhost", NavigationVerdict::kStay},
        NavCase{"QueryAfterOrigin", "tallyglass://localhost?x=1", NavigationVerdict::kStay},
        NavCase{"FragmentAfterOrigin", "tallyglass://localhost#settings", NavigationVerdict::kStay},
        NavCase{"OwnObjectAddress", "blob:tallyglass://localhost/6c1f2d3e", NavigationVerdict::kStay},
        NavCase{
            "LookalikeHost", "tallyglass://localhost.evil.example/index.html", NavigationVerdict::kRefuse},
        NavCase{"UserInfoTrick", "tallyglass://localhost:1@evil.example/", NavigationVerdict::kRefuse},
        NavCase{"OtherHostOfTheScheme", "tallyglass://other/index.html", NavigationVerdict::kRefuse},
        NavCase{"WebSite", "https://example.com/wp-admin/", NavigationVerdict::kOpenExternal},
        NavCase{"PlainHttpUpperCase", "HTTP://127.0.0.1:8080/", NavigationVerdict::kOpenExternal},
        NavCase{"Mail", "mailto:someone@example.com", NavigationVerdict::kOpenExternal},
        NavCase{"LocalFile", "file:///etc/passwd", NavigationVerdict::kRefuse},
        NavCase{"DataAddress", "data:text/html,<script>1</script>", NavigationVerdict::kRefuse},
        NavCase{"Script", "javascript:alert(1)", NavigationVerdict::kRefuse},
        NavCase{"ForeignObjectAddress", "blob:https://evil.example/6c1f2d3e", NavigationVerdict::kRefuse},
        NavCase{"OtherProgram", "steam://run/1", NavigationVerdict::kRefuse}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
