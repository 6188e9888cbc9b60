// The bundle embedded in the program: its layout, its records and serving from it.
#include <glib.h>
#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "bundle/bundle.h"
#include "shell/core/asset_policy.h"
#include "shell/core/asset_response.h"
#include "shell/core/config.h"
#include "tallyglass_release.h"

namespace {

// The size is compared first because the subtraction is unsigned: for a shorter s it would wrap
// round to a huge position and substr would throw.
bool ends_with(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// The versions come from release.json (tallyglass_release.h); the layout of a folder is this test's own.
const std::vector<std::string> kVersions(tg::release::kVersions.begin(), tg::release::kVersions.end());
// Names are relative, because expected_keys puts either "/" or a version folder in front. A file
// added to the bundle must be listed here as well, or the layout test reports it as unexpected.
const std::vector<std::string> kFolderFiles = {
    "index.html", "config.js", "app.js", "app.css", "chart.min.js", "sw.js", "sw-init.js", "manifest.json",
    "icons/icon-64.png", "icons/icon-192.png", "icons/icon-512.png",
    // English is inside app.js; the other languages are fetched when chosen.
    "locales/de.json", "locales/es.json", "locales/fr.json", "locales/it.json", "locales/ja.json",
    "locales/pt-BR.json"};
// Always expected at the root, but in a version's folders only when lacks_dev_pages is false for
// that version.
const std::vector<std::string> kDevFiles = {
    "index-dev.html", "index-test.html", "config-dev.js", "config-test.js"};

// Goes by version alone, so a listed version lacks these pages in both its stable and its beta
// folder.
bool lacks_dev_pages(const std::string& version) {
  for (std::string_view v : tg::release::kWithoutDevPages) {
    if (v == version) return true;
  }
  return false;
}

// Every key the bundle must hold, and no other.
std::set<std::string> expected_keys() {
  // These three exist at the root only; the versioned folders have no copy of them.
  std::set<std::string> keys = {"/chart.sri", "/versions.json", "/versions-beta.json"};
  for (const auto& f : kFolderFiles) keys.insert("/" + f);
  for (const auto& f : kDevFiles) keys.insert("/" + f);
  for (const auto& v : kVersions) {
    for (const char* channel : {"stable", "beta"}) {
      const std::string dir = "/v/" + v + "/" + channel + "/";
      for (const auto& f : kFolderFiles) keys.insert(dir + f);
      // Comes after the ordinary files were added, so such a version is still expected to have all
      // of those.
      if (lacks_dev_pages(v)) continue;
      for (const auto& f : kDevFiles) keys.insert(dir + f);
    }
  }
  return keys;
}

// Passes the bundle's own functions, so the serving tests read the same records and digests that
// the other tests check directly.
tg::asset::AssetSource bundle_source() {
  return {tg::bundle_get, tg::bundle_script_digests, tg::bundle_page_digests};
}

// The path is appended directly to the origin, so it must begin with a slash. It may be
// percent-encoded, as a request's address can be.
tg::asset::AssetResponse serve(const std::string& path) {
  return tg::asset::serve_asset(
      tg::config::kOrigin + path, bundle_source(), tg::config::kOrigin, tg::config::kShellPolicy);
}

// A page of the bundle as the shell serves it: without manifest-src, which
// WebKit does not know.
std::string page_as_served(const std::string& key) {
  // The key must be in the bundle, since the result is dereferenced unchecked. The expectation
  // below also makes sure the stored page had a manifest-src to remove; otherwise comparing it
  // with the served page would prove nothing about the removal.
  std::string page = *tg::bundle_get(key);
  EXPECT_TRUE(tg::asset::drop_meta_directive(page, "manifest-src")) << key;
  return page;
}

TEST(EmbeddedBundle, HoldsTheRootBuildAndEveryVersionedFolder) {
  const std::vector<std::string_view> keys = tg::bundle_keys();
  const std::set<std::string> key_set(keys.begin(), keys.end());
  // A set hides duplicates, so a key listed twice shows only as a difference in size. This is
  // checked before the set stands in for the list below.
  ASSERT_EQ(key_set.size(), keys.size());
  EXPECT_EQ(tg::bundle_size(), keys.size());

  const std::set<std::string> want = expected_keys();
  // Two loops, one in each direction, name every missing and every surplus key, where comparing
  // the sets would only say that they differ.
  for (const auto& k : want) EXPECT_TRUE(key_set.count(k)) << "missing " << k;
  for (const auto& k : key_set) EXPECT_TRUE(want.count(k)) << "unexpected " << k;
}

TEST(EmbeddedBundle, ServesALanguageCatalogueAsJson) {
  const tg::asset::AssetResponse r = serve("/v/" + kVersions.back() + "/stable/locales/de.json");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(*r.header("Content-Type"), "application/json");
  EXPECT_EQ(nlohmann::json::parse(r.body).at("nav.language"), "Sprache");
}

// The lists are compared as vectors, so the versions must also stand in the order of kVersions.
// The beta list is held to the same versions as the stable one.
TEST(EmbeddedBundle, VersionListsNameEveryReleasedVersion) {
  for (const char* key : {"/versions.json", "/versions-beta.json"}) {
    const tg::asset::AssetResponse r = serve(key);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(*r.header("Content-Type"), "application/json") << key;
    EXPECT_EQ(nlohmann::json::parse(r.body).get<std::vector<std::string>>(), kVersions) << key;
  }
}

// Reads all records into a map first, so that each beta file can then be compared with its stable
// twin whatever order the keys come in.
TEST(EmbeddedBundle, EveryRecordDecompressesAndBetaEqualsStable) {
  std::map<std::string, std::string> content;
  for (std::string_view key : tg::bundle_keys()) {
    const std::optional<std::string> c = tg::bundle_get(key);
    ASSERT_TRUE(c.has_value()) << key;
    content[std::string(key)] = *c;
  }
  for (const auto& [key, value] : content) {
    const size_t beta = key.find("/beta/");
    if (key.rfind("/v/", 0) == 0 && beta != std::string::npos) {
      // "/beta/" is six characters long. For "/v/1.2.0/beta/app.js" it is found at 8, so the first
      // 8 characters, "/stable/" and the text from 14 on give "/v/1.2.0/stable/app.js". A beta
      // file with no such twin makes the map's at throw, which fails the test.
      const std::string stable = key.substr(0, beta) + "/stable/" + key.substr(beta + 6);
      EXPECT_EQ(value, content.at(stable)) << key;
    }
  }
  // A lookup that misses gives an empty optional, and keys are case-sensitive.
  EXPECT_FALSE(tg::bundle_get("/no/such/key").has_value());
  EXPECT_FALSE(tg::bundle_get("/INDEX.HTML").has_value());
}

// Builds the source expression a Content-Security-Policy uses to allow a script by its hash: the
// raw SHA-256 digest in base64, prefixed and in single quotes. It is computed here with GLib,
// independently of the digests the bundle reports.
std::string hash_source(const std::string& data) {
  gchar* hex = nullptr;
  GChecksum* sum = g_checksum_new(G_CHECKSUM_SHA256);
  g_checksum_update(sum, reinterpret_cast<const guchar*>(data.data()), data.size());
  guint8 digest[32];
  // Goes in as the size of the buffer and comes back as the number of bytes written.
  gsize len = sizeof digest;
  g_checksum_get_digest(sum, digest, &len);
  g_checksum_free(sum);
  // Holds base64 despite its name: the 32 digest bytes become 44 characters. GLib allocates the
  // string, so it is freed once copied into the result.
  hex = g_base64_encode(digest, len);
  std::string out = "'sha256-" + std::string(hex) + "'";
  g_free(hex);
  return out;
}

// The digests must follow the order of bundle_keys, one for each script file. Equal files, such as
// a script's stable and beta copies, repeat their digest here; the repeats are removed only when
// the header is written.
TEST(EmbeddedBundle, ScriptDigestsMatchEveryScriptFile) {
  std::vector<std::string> expected;
  for (std::string_view key : tg::bundle_keys()) {
    if (ends_with(key, ".js")) expected.push_back(hash_source(*tg::bundle_get(key)));
  }
  EXPECT_EQ(tg::bundle_script_digests(), expected);
  size_t scripts = 0;
  // Counts the scripts in this test's own layout, so a script absent from the bundle fails here
  // even though both lists above would lack it alike.
  for (const auto& k : expected_keys()) scripts += ends_with(k, ".js") ? 1 : 0;
  EXPECT_EQ(expected.size(), scripts);
}

TEST(EmbeddedBundle, StoredPagesCarryStylePlaceholderOnEveryStyleElement) {
  const std::string tagged = "<style nonce=\"__APPSHELL_STYLE_NONCE__\"";
  for (std::string_view key : tg::bundle_keys()) {
    if (!ends_with(key, ".html")) continue;
    const std::string page = *tg::bundle_get(key);
    for (size_t at = page.find("<style"); at != std::string::npos; at = page.find("<style", at + 1)) {
      // "<style" is six characters, so this is the character just after the name. A page that ends
      // right there is treated as if the tag closed, and so is still checked.
      const char next = at + 6 < page.size() ? page[at + 6] : '>';
      if (next != ' ' && next != '>') continue;  // another tag name, such as <styled-box>
      // The nonce must be the first attribute, written exactly so: a bare "<style>" or one with
      // another attribute before the nonce fails.
      EXPECT_EQ(page.compare(at, tagged.size(), tagged), 0) << key;
    }
  }
}

TEST(EmbeddedBundle, ServesStartPageWithEveryScriptDigest) {
  const tg::asset::AssetResponse r = serve("/");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, page_as_served("/index.html"));
  EXPECT_EQ(*r.header("Content-Type"), "text/html");
  const std::string& csp = *r.header("Content-Security-Policy");
  // The start page's header must list the scripts of every versioned folder too, not just those of
  // the root build.
  for (const auto& d : tg::bundle_script_digests()) EXPECT_NE(csp.find(d), std::string::npos);
}

// The directives WebKitGTK 2.50 enforces; any other it warns of on every page.
const std::set<std::string> kWebKitDirectives = {
    "base-uri",
    "block-all-mixed-content",
    "child-src",
    "connect-src",
    "default-src",
    "font-src",
    "form-action",
    "frame-ancestors",
    "frame-src",
    "img-src",
    "media-src",
    "object-src",
    "plugin-types",
    "report-to",
    "report-uri",
    "require-trusted-types-for",
    "sandbox",
    "script-src",
    "script-src-attr",
    "script-src-elem",
    "style-src",
    "style-src-attr",
    "style-src-elem",
    "trusted-types",
    "upgrade-insecure-requests",
    "worker-src"};

// The content of the page's policy element, as served.
std::string meta_policy(const std::string& page) {
  // Matches this exact spelling and attribute order. A page without the element gives an empty
  // string, which the caller reports as a failure.
  static const std::string open = "<meta http-equiv=\"Content-Security-Policy\" content=\"";
  const size_t at = page.find(open);
  if (at == std::string::npos) return {};
  const size_t begin = at + open.size();
  return page.substr(begin, page.find('"', begin) - begin);
}

TEST(EmbeddedBundle, EveryServedPolicyIsOneWebKitKnowsEachSourceOnce) {
  size_t pages = 0;
  for (std::string_view key : tg::bundle_keys()) {
    if (!ends_with(key, ".html")) continue;
    ++pages;
    const tg::asset::AssetResponse r = serve(std::string(key));
    const std::string meta = meta_policy(r.body);
    EXPECT_FALSE(meta.empty()) << key;
    // Both policies are checked because a browser enforces the header and the element together.
    for (const std::string& text : {*r.header("Content-Security-Policy"), meta}) {
      for (const auto& d : tg::asset::parse_policy(text)) {
        EXPECT_TRUE(kWebKitDirectives.count(d.name)) << key << ": " << d.name;
        // A set keeps one of each source, so a smaller size than the list's means a source was
        // written twice.
        const std::set<std::string> distinct(d.sources.begin(), d.sources.end());
        EXPECT_EQ(distinct.size(), d.sources.size()) << key << ": " << d.name;
      }
    }
  }
  // Without this the test would pass having checked nothing if no key ended in .html.
  EXPECT_GT(pages, 0u);
}

TEST(EmbeddedBundle, ServesFolderFilesFromTheirFolder) {
  const std::string dir = std::string("/v/") + tg::release::kVersion + "/stable/";
  // The path ends in a slash, and the answer must be that folder's own index.html, not the root's.
  const tg::asset::AssetResponse page = serve(dir);
  EXPECT_EQ(page.body, page_as_served(dir + "index.html"));
  // %2E is an encoded dot, so the path has to be decoded before the lookup and before the type is
  // chosen from the extension.
  const tg::asset::AssetResponse script = serve(dir + "app%2Ejs");
  EXPECT_EQ(script.body, *tg::bundle_get(dir + "app.js"));
  EXPECT_EQ(*script.header("Content-Type"), "text/javascript");
  const tg::asset::AssetResponse icon = serve(dir + "icons/icon-192.png");
  EXPECT_EQ(*icon.header("Content-Type"), "image/png");
  EXPECT_EQ(*serve("/app.css").header("Content-Type"), "text/css");
  EXPECT_EQ(*serve("/manifest.json").header("Content-Type"), "application/json");
}

}  // namespace
