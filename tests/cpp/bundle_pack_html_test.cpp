// The packer's page rewrite: style nonce placeholders and inline script contents.
#include <gtest/gtest.h>

#include "bundle/pack_html.h"

namespace {

struct PageCase {
  const char* name;
  const char* html;
  const char* stored;
  // Exact text between the script tags, without trimming, for scripts written into the page.
  // External and empty scripts leave this list empty.
  std::vector<std::string> scripts;
};

// Keeps GoogleTest's output to the case name; the pages themselves are long and full of quotes.
void PrintTo(const PageCase& c, std::ostream* os) { *os << c.name; }

class PackHtml : public ::testing::TestWithParam<PageCase> {};

// Both results come from one call, so each case also checks that collecting scripts leaves their
// text in the page unchanged.
TEST_P(PackHtml, RewritesStylesAndCollectsScripts) {
  const tg::pack::PackedPage page = tg::pack::pack_html(GetParam().html);
  EXPECT_EQ(page.text, GetParam().stored);
  EXPECT_EQ(page.inline_scripts, GetParam().scripts);
}

// A style start tag is written anew in lower case with the placeholder first, followed by what is
// left of its attributes. In ExistingNonceReplaced the old nonce goes but the spaces on both sides
// of it stay, hence two spaces before media, and the end tag keeps its capitals. Text inside
// comments, scripts and styles is not searched for tags, so a style tag in a script string
// survives. A quoted greater-than sign does not end a tag.
INSTANTIATE_TEST_SUITE_P(
    Cases, PackHtml,
    ::testing::Values(
        PageCase{"NoStyleNoScript", "<!DOCTYPE html><p>x</p>", "<!DOCTYPE html><p>x</p>", {}},
        PageCase{
            "PlainStyle", "<style>a{}</style>", "<style nonce=\"__APPSHELL_STYLE_NONCE__\">a{}</style>", {}},
        PageCase{"StyleWithAttributes",
                 "<style media=\"print\">a{}</style>",
                 "<style nonce=\"__APPSHELL_STYLE_NONCE__\" media=\"print\">a{}</style>",
                 {}},
        PageCase{"ExistingNonceReplaced",
                 "<STYLE nonce='old' media=x>a{}</STYLE>",
                 "<style nonce=\"__APPSHELL_STYLE_NONCE__\"  media=x>a{}</STYLE>",
                 {}},
        PageCase{"EveryStyleElement",
                 "<style>a{}</style><p></p><style>b{}</style>",
                 "<style nonce=\"__APPSHELL_STYLE_NONCE__\">a{}</style><p></p>"
                 "<style nonce=\"__APPSHELL_STYLE_NONCE__\">b{}</style>",
                 {}},
        PageCase{"StyleTextInsideStyleKept",
                 "<style>/* <style> */</style>",
                 "<style nonce=\"__APPSHELL_STYLE_NONCE__\">/* <style> */</style>",
                 {}},
        PageCase{"CommentUntouched", "<!-- <style>a{}</style> --><p>", "<!-- <style>a{}</style> --><p>", {}},
        PageCase{"SimilarTagNamesUntouched",
                 "<styled-box></styled-box><scripts>",
                 "<styled-box></styled-box><scripts>",
                 {}},
        PageCase{"ExternalScriptNotInline",
                 "<script src=\"app.js\"></script>",
                 "<script src=\"app.js\"></script>",
                 {}},
        PageCase{"InlineScriptCollected",
                 "<script>let a = \"<style>\";</script>",
                 "<script>let a = \"<style>\";</script>",
                 {"let a = \"<style>\";"}},
        PageCase{"QuotedGreaterThanInScriptTag",
                 "<script data-x=\"a>b\" type=module>run()</script >",
                 "<script data-x=\"a>b\" type=module>run()</script >",
                 {"run()"}},
        PageCase{"EmptyScriptNotInline", "<script></script>", "<script></script>", {}},
        PageCase{
            "UnclosedStyleRunsToEnd", "<style>a{}", "<style nonce=\"__APPSHELL_STYLE_NONCE__\">a{}", {}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
