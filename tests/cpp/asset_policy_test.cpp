// The policy header's digests and the page policy element the shell serves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/core/asset_policy.h"

namespace {

// One row of the table. The scripts go to the policy's constructor and the page digests to each
// header call, so a row can repeat a digest within either list or across both. The header is
// compared as a whole string, so order and spacing count too.
struct DigestCase {
  const char* name;
  std::vector<std::string> scripts;
  std::vector<std::string> page;
  std::string header;
};

class PolicyDigests : public ::testing::TestWithParam<DigestCase> {};

// A digest keeps the place where it first appears, script digests before page digests. With
// scripts A and page digests A, P the header ends in 'self', A, P: the second A is dropped
// although it came in by the other list.
TEST_P(PolicyDigests, EachDigestIsWrittenOnce) {
  const DigestCase& c = GetParam();
  // Here script-src is the last directive, which is why every expected header is this text with
  // the digests added at its end.
  const tg::asset::PolicyTemplate policy("default-src 'self'; script-src 'self'", c.scripts);
  EXPECT_EQ(policy.header({}, {}, c.page), c.header);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PolicyDigests,
    ::testing::Values(
        DigestCase{"DistinctDigestsInOrder",
                   {"'sha256-A='", "'sha256-B='"},
                   {},
                   "default-src 'self'; script-src 'self' 'sha256-A=' 'sha256-B='"},
        // Every build of the bundle holds the same scripts.
        DigestCase{"EveryBuildsCopyOnce",
                   {"'sha256-A='", "'sha256-B='", "'sha256-A='", "'sha256-B='", "'sha256-C='", "'sha256-A='"},
                   {},
                   "default-src 'self'; script-src 'self' 'sha256-A=' 'sha256-B=' 'sha256-C='"},
        DigestCase{"PageDigestAlreadyAmongTheScripts",
                   {"'sha256-A='"},
                   {"'sha256-A='", "'sha256-P='"},
                   "default-src 'self'; script-src 'self' 'sha256-A=' 'sha256-P='"},
        DigestCase{"PageDigestRepeated",
                   {},
                   {"'sha256-P='", "'sha256-P='"},
                   "default-src 'self'; script-src 'self' 'sha256-P='"},
        DigestCase{"NoDigests", {}, {}, "default-src 'self'; script-src 'self'"}),
    [](const auto& info) { return std::string(info.param.name); });

// Here dropped is the expected return value and served the page text after the call. Where dropped
// is false, served repeats page, so a call that reports no change must also leave the text as it
// was.
struct MetaCase {
  const char* name;
  std::string page;
  bool dropped;
  std::string served;
};

class MetaDirective : public ::testing::TestWithParam<MetaCase> {};

TEST_P(MetaDirective, LeavesOutManifestSrc) {
  const MetaCase& c = GetParam();
  // The call edits its argument in place, and the case is const, so it works on a copy.
  std::string page = c.page;
  EXPECT_EQ(tg::asset::drop_meta_directive(page, "manifest-src"), c.dropped);
  EXPECT_EQ(page, c.served);
}

// Stops inside the open content attribute: each case adds the policy text and the closing quote,
// or leaves the quote out to test an unclosed attribute.
const std::string kMetaOpen = "<head><meta http-equiv=\"Content-Security-Policy\" content=\"";

// A removed directive takes its own semicolon and the space after it along, so "a; manifest-src
// 'self'; b" becomes "a; b". As the last directive it has no semicolon of its own, and the
// separator before it stays, leaving "default-src 'none'; " with a trailing space.
INSTANTIATE_TEST_SUITE_P(
    Cases, MetaDirective,
    ::testing::Values(
        MetaCase{"InTheMiddle", kMetaOpen + "default-src 'none'; manifest-src 'self'; object-src 'none';\">",
                 true, kMetaOpen + "default-src 'none'; object-src 'none';\">"},
        MetaCase{"First", kMetaOpen + "manifest-src 'self'; default-src 'none'\">", true,
                 kMetaOpen + "default-src 'none'\">"},
        MetaCase{"LastWithoutSemicolon", kMetaOpen + "default-src 'none'; manifest-src 'self'\">", true,
                 kMetaOpen + "default-src 'none'; \">"},
        MetaCase{"NotThere", kMetaOpen + "default-src 'none'; img-src 'self'\">", false,
                 kMetaOpen + "default-src 'none'; img-src 'self'\">"},
        // Only a directive of that name: a source or a longer name is no match.
        MetaCase{"SimilarNamesKept", kMetaOpen + "manifest-src-x a; img-src manifest-src\">", false,
                 kMetaOpen + "manifest-src-x a; img-src manifest-src\">"},
        // Text outside the policy element is never touched.
        MetaCase{"OutsideThePolicyElement",
                 "<p>manifest-src 'self';</p>" + kMetaOpen + "default-src 'none'\"><p>manifest-src x;</p>",
                 false,
                 "<p>manifest-src 'self';</p>" + kMetaOpen + "default-src 'none'\"><p>manifest-src x;</p>"},
        MetaCase{"NoPolicyElement", "<p>manifest-src 'self';</p>", false, "<p>manifest-src 'self';</p>"},
        MetaCase{"UnclosedContent", kMetaOpen + "manifest-src 'self';", false,
                 kMetaOpen + "manifest-src 'self';"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
