// Whole responses of the asset origin handler over a small in-memory bundle:
// lookup fallbacks, headers, the policy header and the nonces.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>
#include <string>

#include "shell/core/asset_policy.h"
#include "shell/core/asset_response.h"
#include "shell/core/config.h"

namespace {

using tg::asset::AssetResponse;
using tg::asset::AssetSource;
using namespace std::string_literals;

// The s suffix keeps all 16 bytes. Built from a plain C string, the value would end at the first
// NUL, after 8 bytes.
const std::string kPng = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR"s;

struct FakeBundle {
  // The transparent comparator std::less<> lets find take a string_view directly, without building
  // a std::string for each lookup.
  std::map<std::string, std::string, std::less<>> files;
  std::vector<std::string> scripts;
  std::map<std::string, std::vector<std::string>, std::less<>> pages;

  // The lambdas capture this, so the bundle must outlive the returned source and must stay at the
  // same address. They read the maps at call time, not a snapshot taken here.
  AssetSource source() const {
    AssetSource s;
    s.get = [this](std::string_view key) -> std::optional<std::string> {
      const auto it = files.find(key);
      if (it == files.end()) return std::nullopt;
      return it->second;
    };
    // The written return type keeps this a reference to the member. With a deduced type the lambda
    // would return a copy.
    s.script_digests = [this]() -> const std::vector<std::string>& { return scripts; };
    s.page_digests = [this](std::string_view key) -> const std::vector<std::string>& {
      // Static because the lambda returns a reference: a page without digests needs an empty list
      // that still exists after the call.
      static const std::vector<std::string> none;
      const auto it = pages.find(key);
      return it == pages.end() ? none : it->second;
    };
    return s;
  }
};

// Files that share a name in the root and in the version folder differ in content, so a response
// body tells which key answered. There is deliberately distinct text for root-app and folder-app,
// for example.
FakeBundle layout() {
  FakeBundle b;
  b.files = {
      {"/index.html", "<!DOCTYPE html><title>root</title>"},
      {"/index-dev.html",
       "<!DOCTYPE html><style nonce=\"__APPSHELL_STYLE_NONCE__\">b{}</style><title>dev</title>"},
      {"/about.html", "<!DOCTYPE html><title>about</title>"},
      {"/app.js", "root-app"},
      {"/versions.json", "[\"2.4.26\", \"2.4.27\"]"},
      {"/chart.sri", "sha384-abc\n"},
      {"/v/2.4.27/stable/index.html", "<!DOCTYPE html><title>folder</title>"},
      {"/v/2.4.27/stable/app.js", "folder-app"},
      {"/v/2.4.27/stable/config.js", "folder-config"},
      {"/v/2.4.27/stable/icons/icon-192.png", kPng},
  };
  // The policy tests expect these digests in this order after 'self', so a change here has to be
  // carried into their expected lists.
  b.scripts = {"'sha256-A='", "'sha256-B='"};
  return b;
}

// The path is appended to the origin unchanged, so an empty path asks for the bare origin. Tests
// that need predictable nonces pass a counter as random; the others draw from the operating
// system.
AssetResponse get(const FakeBundle& b, const std::string& path,
                  const tg::asset::RandomSource& random = tg::asset::os_random_u64) {
  return tg::asset::serve_asset(
      tg::config::kOrigin + path, b.source(), tg::config::kOrigin, tg::config::kShellPolicy, random);
}

struct ServeCase {
  const char* name;
  const char* path;  // appended to the origin
  const char* key;   // whose content the body must be
  const char* type;
};

void PrintTo(const ServeCase& c, std::ostream* os) { *os << c.name; }

class Serve : public ::testing::TestWithParam<ServeCase> {};

// The content type and origin headers are asserted non-null before they are dereferenced, so a
// missing header fails one case instead of crashing the run. A fallback answer must have status
// 200 too.
TEST_P(Serve, AnswersKeyWithType) {
  const FakeBundle b = layout();
  const AssetResponse r = get(b, GetParam().path);
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, b.files.at(GetParam().key));
  ASSERT_NE(r.header("Content-Type"), nullptr);
  EXPECT_EQ(*r.header("Content-Type"), GetParam().type);
  ASSERT_NE(r.header("Access-Control-Allow-Origin"), nullptr);
  EXPECT_EQ(*r.header("Access-Control-Allow-Origin"), tg::config::kOrigin);
}

// RelativeFromFolderWithoutSlash shows what a page opened as /v/2.4.27/stable gets when it asks
// for app.js: the address resolves to /v/2.4.27/app.js, no key matches, and the root page answers
// as text/html. MissingJson likewise expects text/html although the address ends in .json, because
// the body is the root page.
INSTANTIATE_TEST_SUITE_P(
    Cases, Serve,
    ::testing::Values(
        ServeCase{"RootWithQueryAndFragment", "/index.html?x=1#top", "/index.html", "text/html"},
        ServeCase{"RootSlash", "/", "/index.html", "text/html"},
        ServeCase{"BareOrigin", "", "/index.html", "text/html"},
        ServeCase{"FolderWithSlash", "/v/2.4.27/stable/", "/v/2.4.27/stable/index.html", "text/html"},
        ServeCase{"FolderScript", "/v/2.4.27/stable/app.js", "/v/2.4.27/stable/app.js", "text/javascript"},
        ServeCase{
            "FolderConfig", "/v/2.4.27/stable/config.js", "/v/2.4.27/stable/config.js", "text/javascript"},
        ServeCase{"FolderIcon", "/v/2.4.27/stable/icons/icon-192.png", "/v/2.4.27/stable/icons/icon-192.png",
                  "image/png"},
        ServeCase{"FolderWithoutSlash", "/v/2.4.27/stable", "/v/2.4.27/stable/index.html", "text/html"},
        ServeCase{"RelativeFromFolderWithoutSlash", "/v/2.4.27/app.js", "/index.html", "text/html"},
        ServeCase{"UnknownVersion", "/v/9.9.9/stable/index.html", "/index.html", "text/html"},
        ServeCase{"MissingJson", "/dist/update.json", "/index.html", "text/html"},
        ServeCase{"VersionList", "/versions.json", "/versions.json", "application/json"},
        ServeCase{"EscapedDot", "/v/2.4.27/stable/app%2Ejs", "/v/2.4.27/stable/app.js", "text/javascript"},
        ServeCase{"PageWithoutExtension", "/about?x", "/about.html", "text/html"},
        ServeCase{"UnknownExtension", "/chart.sri", "/chart.sri", "text/html"},
        ServeCase{"MalformedEscape", "/%zz%", "/index.html", "text/html"},
        ServeCase{"InvalidUtf8", "/%FF%FE", "/index.html", "text/html"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Serve, AddressOfAnotherOriginGetsRootPage) {
  const FakeBundle b = layout();
  const AssetResponse r = tg::asset::serve_asset(
      "https://example.com/app.js", b.source(), tg::config::kOrigin, tg::config::kShellPolicy);
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, b.files.at("/index.html"));
}

TEST(Serve, OnlyPagesCarryThePolicyHeader) {
  const FakeBundle b = layout();
  // The temporary response lives until the end of the full expression, so the pointer from
  // header() is compared while its response still exists.
  EXPECT_NE(get(b, "/index.html").header("Content-Security-Policy"), nullptr);
  EXPECT_EQ(get(b, "/app.js").header("Content-Security-Policy"), nullptr);
  EXPECT_EQ(get(b, "/versions.json").header("Content-Security-Policy"), nullptr);
}

// Without the root page the last candidate fails as well, and only then does the handler answer
// 500. The message holds the request path, not the address: the query is cut and the leading slash
// is gone, so /dist/update.json?x=1 appears as dist/update.json.
TEST(Serve, MissingRootPageIsServerError) {
  FakeBundle b = layout();
  b.files.erase("/index.html");
  const AssetResponse r = get(b, "/dist/update.json?x=1");
  EXPECT_EQ(r.status, 500);
  EXPECT_EQ(r.body, "asset not found: dist/update.json");
  ASSERT_NE(r.header("Content-Type"), nullptr);
  EXPECT_EQ(*r.header("Content-Type"), "text/plain");
  ASSERT_NE(r.header("Access-Control-Allow-Origin"), nullptr);
  EXPECT_EQ(*r.header("Access-Control-Allow-Origin"), tg::config::kOrigin);
  EXPECT_EQ(r.header("Content-Security-Policy"), nullptr);
  // Other keys are still found.
  EXPECT_EQ(get(b, "/app.js").status, 200);
}

// Page text is repaired to valid UTF-8 before it is sent: the single byte FF grows to the three
// bytes EF BF BD. BinaryContentIsUnchanged covers the opposite rule for content that is not a
// page.
TEST(Serve, InvalidUtf8InPageBecomesReplacementCharacter) {
  FakeBundle b = layout();
  // The literal is split because the b would otherwise be read as a further digit of the hex
  // escape.
  b.files["/index.html"] =
      "<!DOCTYPE html><p>a\xFF"
      "b</p>";
  EXPECT_EQ(get(b, "/").body,
            "<!DOCTYPE html><p>a\xEF\xBF\xBD"
            "b</p>");
}

TEST(Serve, BinaryContentIsUnchanged) {
  FakeBundle b = layout();
  // The s suffix makes this four bytes long. Without it the leading NUL would leave an empty
  // string and the test would prove nothing.
  b.files["/blob.bin"] = "\x00\xFF\xFE\x00"s;
  EXPECT_EQ(get(b, "/blob.bin").body, "\x00\xFF\xFE\x00"s);
}

// --- Policy header -------------------------------------------------------

std::map<std::string, std::vector<std::string>> directives(const std::string& header) {
  // A map makes comparisons ignore the order of the directives, while the order of the sources
  // within each one still counts. Reading a missing directive with [] gives an empty list, which
  // then shows up as a mismatch.
  std::map<std::string, std::vector<std::string>> out;
  for (const auto& d : tg::asset::parse_policy(header)) out[d.name] = d.sources;
  return out;
}

// Splitting at the semicolons gives a x y, an empty piece, b z, a w and another empty piece. Empty
// pieces are dropped, and the second a replaces the sources of the first but keeps its place, so
// the header reads a w before b z.
TEST(Policy, ParseSplitsTrimsAndLetsLaterDirectiveWin) {
  const tg::asset::Policy p = tg::asset::parse_policy("  a x  y ;; b z;a w ;");
  ASSERT_EQ(p.size(), 2u);
  EXPECT_EQ(p[0].name, "a");
  EXPECT_EQ(p[0].sources, std::vector<std::string>{"w"});
  EXPECT_EQ(p[1].name, "b");
  EXPECT_EQ(tg::asset::policy_header(p), "a w; b z");
}

// This page has no nonce placeholder, so two requests must give identical bodies, equal to the
// stored file. Only script-src may differ from the configured policy.
TEST(Policy, ProductionPageGetsDigestsAndKeepsEverythingElse) {
  const FakeBundle b = layout();
  const AssetResponse first = get(b, "/index.html");
  const AssetResponse second = get(b, "/index.html");
  EXPECT_EQ(first.body, second.body);
  EXPECT_EQ(first.body, b.files.at("/index.html"));

  auto got = directives(*first.header("Content-Security-Policy"));
  auto shell = directives(tg::config::kShellPolicy);
  EXPECT_EQ(got["script-src"], (std::vector<std::string>{"'self'", "'sha256-A='", "'sha256-B='"}));
  EXPECT_EQ(got["style-src"], (std::vector<std::string>{"'self'", "'unsafe-inline'"}));
  // With script-src removed from both sides, the comparison covers each remaining directive and
  // catches one that was added, lost or altered.
  got.erase("script-src");
  shell.erase("script-src");
  EXPECT_EQ(got, shell);
}

// Page digests belong to the key that was found, not to the address: the request ends in stable/
// but the digests are stored under its index.html. The root page keeps three sources, 'self' and
// the two script digests.
TEST(Policy, PageDigestsFollowScriptDigests) {
  FakeBundle b = layout();
  b.pages["/v/2.4.27/stable/index.html"] = {"'sha256-P='"};
  auto d = directives(*get(b, "/v/2.4.27/stable/").header("Content-Security-Policy"));
  EXPECT_EQ(
      d["script-src"], (std::vector<std::string>{"'self'", "'sha256-A='", "'sha256-B='", "'sha256-P='"}));
  // Another page does not get them.
  d = directives(*get(b, "/").header("Content-Security-Policy"));
  EXPECT_EQ(d["script-src"].size(), 3u);
}

std::vector<std::string> nonces_in_body(const std::string& body) {
  std::vector<std::string> out;
  // The backslash before the last quote is needed by C++, not by the pattern: a closing
  // parenthesis directly followed by a quote would end the raw string early. The digits-only group
  // also means an unfilled placeholder is not collected.
  static const std::regex nonce(R"(nonce="(\d+)\")");
  for (auto it = std::sregex_iterator(body.begin(), body.end(), nonce); it != std::sregex_iterator(); ++it) {
    out.push_back((*it)[1]);
  }
  return out;
}

// Body and header must carry the same number, since a browser applies a nonced style only if the
// policy lists its nonce. It also ignores 'unsafe-inline' once a nonce is listed, so a mismatch
// would block the style.
TEST(Policy, EachRequestOfAStyledPageGetsItsOwnNonceInBodyAndHeader) {
  const FakeBundle b = layout();
  std::set<std::string> seen;
  for (int i = 0; i < 2; ++i) {
    const AssetResponse r = get(b, "/index-dev.html");
    const std::vector<std::string> body_nonces = nonces_in_body(r.body);
    // Must stop the test on failure, because element 0 is read below.
    ASSERT_EQ(body_nonces.size(), 1u);
    EXPECT_EQ(r.body.find("__APPSHELL_STYLE_NONCE__"), std::string::npos);
    auto d = directives(*r.header("Content-Security-Policy"));
    EXPECT_EQ(d["style-src"],
              (std::vector<std::string>{"'self'", "'unsafe-inline'", "'nonce-" + body_nonces[0] + "'"}));
    EXPECT_EQ(d["script-src"], (std::vector<std::string>{"'self'", "'sha256-A='", "'sha256-B='"}));
    seen.insert(body_nonces[0]);
  }
  EXPECT_EQ(seen.size(), 2u);
}

// Numbers are drawn by kind, not by position in the page: both script placeholders take ...610 and
// ...611 before the style between them takes ...612. In script-src the nonces come before the
// digests.
TEST(Policy, ScriptPlaceholdersDrawFirstOneNumberPerOccurrence) {
  FakeBundle b = layout();
  b.files["/p.html"] =
      "<script nonce=\"__APPSHELL_SCRIPT_NONCE__\">1</script>"
      "<style nonce=\"__APPSHELL_STYLE_NONCE__\"></style>"
      "<script nonce=\"__APPSHELL_SCRIPT_NONCE__\">2</script>";
  // Six below 2 to the power 64, so three draws do not wrap. Printed as a signed number it would
  // come out as -6.
  uint64_t next = 18446744073709551610ull;  // large values must print in full
  const AssetResponse r = get(b, "/p.html", [&] { return next++; });
  EXPECT_EQ(r.body,
            "<script nonce=\"18446744073709551610\">1</script>"
            "<style nonce=\"18446744073709551612\"></style>"
            "<script nonce=\"18446744073709551611\">2</script>");
  auto d = directives(*r.header("Content-Security-Policy"));
  EXPECT_EQ(d["script-src"],
            (std::vector<std::string>{"'self'", "'nonce-18446744073709551610'",
                                      "'nonce-18446744073709551611'", "'sha256-A='", "'sha256-B='"}));
  EXPECT_EQ(d["style-src"],
            (std::vector<std::string>{"'self'", "'unsafe-inline'", "'nonce-18446744073709551612'"}));
}

// A new directive starts with 'self' because its presence switches off the default-src fallback
// for that kind of content. They are appended after the existing ones, script-src before
// style-src.
TEST(Policy, MissingDirectiveIsCreatedWithSelf) {
  FakeBundle b = layout();
  const AssetResponse r = tg::asset::serve_asset(
      std::string(tg::config::kOrigin) + "/index-dev.html", b.source(), tg::config::kOrigin,
      "default-src 'none'", [] { return 7u; });
  EXPECT_EQ(*r.header("Content-Security-Policy"),
            "default-src 'none'; script-src 'self' 'sha256-A=' 'sha256-B='; "
            "style-src 'self' 'nonce-7'");
}

// With no script digests and no placeholder in the root page there is no source to add, and the
// configured directives must come through unchanged.
TEST(Policy, NothingToAddLeavesDirectivesAlone) {
  FakeBundle b = layout();
  b.scripts.clear();
  const AssetResponse r = get(b, "/");
  EXPECT_EQ(directives(*r.header("Content-Security-Policy")), directives(tg::config::kShellPolicy));
}

// One server answers many requests, as in the shell: what it works out once per
// key must never leak one response's nonces or one address's type into another.
TEST(Server, RepeatedRequestsStayPerResponse) {
  FakeBundle b = layout();
  b.files["/bad.html"] =
      "<!DOCTYPE html><p>a\xFF"
      "b</p>";
  b.files["/x.svg.html"] = "<!DOCTYPE html><title>page named like an image</title>";
  // Both extra pages are added before the server is built, so the bundle is the same for each
  // request it answers.
  const tg::asset::AssetServer server(b.source(), tg::config::kOrigin, tg::config::kShellPolicy);
  uint64_t next = 40;
  const auto counter = [&] { return next++; };
  const std::string origin = tg::config::kOrigin;

  // Each request of the dev page draws exactly one number, so the counter gives 40 and then 41. If
  // the filled-in page were kept for reuse, the second round would show 40 again.
  for (const char* nonce : {"40", "41"}) {
    const AssetResponse dev = server.serve(origin + "/index-dev.html", counter);
    EXPECT_EQ(
        dev.body, std::string("<!DOCTYPE html><style nonce=\"") + nonce + "\">b{}</style><title>dev</title>");
    EXPECT_EQ(directives(*dev.header("Content-Security-Policy"))["style-src"],
              (std::vector<std::string>{"'self'", "'unsafe-inline'", std::string("'nonce-") + nonce + "'"}));
  }
  // The second round checks that a repeated request gets the repaired text too, not the stored
  // bytes.
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(server.serve(origin + "/bad.html").body,
              "<!DOCTYPE html><p>a\xEF\xBF\xBD"
              "b</p>");
  }
  // The key's own type holds for the key's own address only.
  EXPECT_EQ(*server.serve(origin + "/x.svg.html").header("Content-Type"), "text/html");
  // There is no /x.svg key, so the lookup falls to /x.svg.html, yet the type expected is that of
  // the requested address. The request after it checks that this answer did not replace the type
  // of the page's own address.
  EXPECT_EQ(*server.serve(origin + "/x.svg").header("Content-Type"), "image/svg+xml");
  EXPECT_EQ(*server.serve(origin + "/x.svg.html").header("Content-Type"), "text/html");
}

TEST(Policy, OsRandomSourceVaries) {
  // Two equal 64-bit draws in a row would mean a constant source.
  EXPECT_NE(tg::asset::os_random_u64(), tg::asset::os_random_u64());
}

}  // namespace
