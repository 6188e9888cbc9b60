// Content-Type: file signature first (never for .svg), then the path's extension.
#include <gtest/gtest.h>

#include <string>

#include "shell/core/asset_content_type.h"

namespace {

using namespace std::string_literals;

// The s suffix keeps the zero bytes: read as a plain C string, this body would end after the 8
// signature bytes and lose the header behind them.
const std::string kPng = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR"s;
// Doubles as the body for paths of other types, so the same text shows that a page's opening
// outranks .json and .js but not .svg.
const std::string kPage = "<!DOCTYPE html>\n<html lang=\"en\"><head>"s;

struct TypeCase {
  const char* name;
  const char* path;
  // A std::string, since some bodies contain zero bytes that a char pointer could not carry.
  std::string body;
  const char* type;
};

// GoogleTest finds this through the type's namespace, so it must stay beside TypeCase; without it
// a failing case would be printed as raw bytes.
void PrintTo(const TypeCase& c, std::ostream* os) { *os << c.name; }

class ContentType : public ::testing::TestWithParam<TypeCase> {};

TEST_P(ContentType, FollowsSignatureThenExtension) {
  EXPECT_EQ(tg::asset::content_type_for(GetParam().path, GetParam().body), GetParam().type);
}

// Many cases let path and body disagree to show which wins: "a.js" with a WebP body is image/webp,
// while "logo.svg" keeps its type over an HTML body. "<abbr>" stays text/javascript because a tag
// name must end before it counts. With no signature, an unknown or absent extension gives
// text/html, and an empty body leaves the choice to the extension. The MP4 body is two literals
// because "\x18" directly followed by "f" would be read as one longer hex escape. Each name
// becomes part of a test's name, so it must be unique and without spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(
    Cases, ContentType,
    ::testing::Values(
        TypeCase{"Page", "index.html", kPage, "text/html"},
        TypeCase{"Script", "v/2.4.27/stable/app.js", "(()=>{})();", "text/javascript"},
        TypeCase{"ModuleScript", "x.mjs", "export {}", "text/javascript"},
        TypeCase{"StyleSheet", "app.css", "/* 00-base.css */\n:root{}", "text/css"},
        TypeCase{"StylePreprocessors", "a.less", "a{}", "text/css"},
        TypeCase{"Manifest", "manifest.json", "{\"name\":\"x\"}", "application/json"},
        TypeCase{"VersionList", "versions.json", "[\"2.4.9\", \"2.4.10\"]", "application/json"},
        TypeCase{"LinkedData", "a.jsonld", "{}", "application/ld+json"},
        TypeCase{"IconBySignature", "icons/icon-192.png", kPng, "image/png"},
        TypeCase{"SignatureBeatsExtension", "icon.bin", kPng, "image/png"},
        TypeCase{"IcoBySignature", "favicon", "\0\0\1\0\1\0"s, "image/vnd.microsoft.icon"},
        TypeCase{"IcoByExtension", "favicon.ico", "??", "image/vnd.microsoft.icon"},
        TypeCase{"FontBySignature", "f", "wOF2\0\1\0\0"s, "font/woff2"},
        TypeCase{"WebpBySignature", "a.js", "RIFF\0\0\0\0WEBPVP8 "s, "image/webp"},
        TypeCase{"Mp4BySignature", "clip",
                 "\0\0\0\x18"
                 "ftypisom"s,
                 "video/mp4"},
        TypeCase{"PdfBySignature", "doc.txt", "%PDF-1.7\n", "application/pdf"},
        TypeCase{"SvgNeverSniffed", "logo.svg", kPage, "image/svg+xml"},
        TypeCase{"MissingJsonAnsweredByPage", "dist/update.json", kPage, "text/html"},
        TypeCase{"MissingScriptAnsweredByPage", "v/2.4.27/app.js", kPage, "text/html"},
        TypeCase{"HtmlAfterWhiteSpaceAnyCase", "x.js", " \r\n\t<HTML lang=en>", "text/html"},
        TypeCase{"HtmlCommentOpening", "x.css", "<!-- c -->", "text/html"},
        TypeCase{"TagNameMustEnd", "x.js", "<abbr>", "text/javascript"},
        TypeCase{"UnknownExtensionIsHtml", "chart.sri", "sha384-abc\n", "text/html"},
        TypeCase{"FolderAddressIsHtml", "v/2.4.27/stable", kPage, "text/html"},
        TypeCase{"FolderWithoutSignatureIsHtml", "v/2.4.27/stable", "plain", "text/html"},
        TypeCase{"NoExtensionIsHtml", "README", "plain", "text/html"},
        TypeCase{"Text", "notes.txt", "plain", "text/plain"},
        TypeCase{"Csv", "a.csv", "a,b\n1,2\n", "text/csv"},
        TypeCase{"Rtf", "a.rtf", "{\\rtf1", "application/rtf"},
        TypeCase{"Binary", "a.bin", "\x01\x02", "application/octet-stream"},
        TypeCase{"Video", "a.mp4", "", "video/mp4"}, TypeCase{"EmptyBody", "app.js", "", "text/javascript"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
