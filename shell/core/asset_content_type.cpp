/*
 * Chooses the Content-Type of a file from its first bytes and its path. The content is asked first
 * and the extension is the fallback, except for .svg paths, which go by extension alone. Sniffing
 * tries the signature table, then the RIFF and BMP forms, then HTML openings, and the first match
 * wins, so the order of the tests is part of the result. The extension table ends in a default, so
 * there is an answer for an empty body or an unknown path too. Nothing here keeps state between
 * calls.
 */
#include "asset_content_type.h"

#include <array>
#include <cctype>

namespace tg::asset {

namespace {

using namespace std::string_view_literals;

// A fixed byte string expected at a fixed distance from the start of the body. The magic is a
// string_view with its own length because several entries contain NUL bytes, which would cut a C
// string short; new entries need the sv suffix for the same reason.
struct Signature {
  size_t offset;
  std::string_view magic;
  const char* type;
};

// Binary formats a web app could plausibly ship. Longer or more specific magics
// come before shorter ones that share a prefix.
constexpr std::array kSignatures = {
    Signature{0, "\x89PNG\r\n\x1a\n"sv, "image/png"},
    Signature{0, "\xff\xd8\xff"sv, "image/jpeg"},
    Signature{0, "GIF87a"sv, "image/gif"},
    Signature{0, "GIF89a"sv, "image/gif"},
    Signature{0, "\x00\x00\x01\x00"sv, "image/vnd.microsoft.icon"},
    Signature{0, "II*\x00"sv, "image/tiff"},
    Signature{0, "MM\x00*"sv, "image/tiff"},
    Signature{0, "8BPS"sv, "image/vnd.adobe.photoshop"},
    Signature{0, "\xff\x0a"sv, "image/jxl"},
    Signature{4, "ftypavif"sv, "image/avif"},
    Signature{4, "ftypheic"sv, "image/heic"},
    Signature{4, "ftypqt"sv, "video/quicktime"},
    Signature{4, "ftypM4A"sv, "audio/mp4"},
    Signature{4, "ftyp"sv, "video/mp4"},
    Signature{0, "\x1a\x45\xdf\xa3"sv, "video/webm"},
    Signature{0, "FLV\x01"sv, "video/x-flv"},
    Signature{0, "ID3"sv, "audio/mpeg"},
    Signature{0, "\xff\xfb"sv, "audio/mpeg"},
    Signature{0, "OggS"sv, "audio/ogg"},
    Signature{0, "fLaC"sv, "audio/x-flac"},
    Signature{0, "MThd"sv, "audio/midi"},
    Signature{0, "wOFF"sv, "font/woff"},
    Signature{0, "wOF2"sv, "font/woff2"},
    Signature{0, "\x00\x01\x00\x00\x00"sv, "font/ttf"},
    Signature{0, "OTTO"sv, "font/otf"},
    Signature{0, "%PDF-"sv, "application/pdf"},
    Signature{0, "{\\rtf"sv, "application/rtf"},
    Signature{0, "PK\x03\x04"sv, "application/zip"},
    Signature{0, "\x1f\x8b"sv, "application/gzip"},
    Signature{0, "BZh"sv, "application/x-bzip2"},
    Signature{0, "7z\xbc\xaf\x27\x1c"sv, "application/x-7z-compressed"},
    Signature{0,
              "\xfd"
              "7zXZ\x00"sv,
              "application/x-xz"},
    Signature{0, "Rar!\x1a\x07"sv, "application/vnd.rar"},
    Signature{0,
              "\x00"
              "asm"sv,
              "application/wasm"},
    Signature{0,
              "\x7f"
              "ELF"sv,
              "application/x-executable"},
    Signature{0, "SQLite format 3\x00"sv, "application/vnd.sqlite3"},
};

// Openings that mark an HTML document, after leading white space; each must be
// followed by a space or ">" so that "<a" does not match "<abbr" or "<aside".
constexpr std::array kHtmlOpenings = {
    "<!doctype html"sv, "<html"sv, "<head"sv,  "<script"sv, "<iframe"sv, "<h1"sv,   "<div"sv, "<font"sv,
    "<table"sv,         "<a"sv,    "<style"sv, "<title"sv,  "<b"sv,      "<body"sv, "<br"sv,  "<p"sv,
    "<!--"sv,
};

// The length is tested first because substr() throws when the offset lies past the end. "ftyp" at
// offset 4, for example, needs a body of at least 8 bytes.
bool starts_with_at(std::string_view body, size_t offset, std::string_view magic) {
  return body.size() >= offset + magic.size() && body.substr(offset, magic.size()) == magic;
}

bool is_html(std::string_view body) {
  size_t i = 0;
  // Skips a UTF-8 byte order mark, which may come before the white space. On a body shorter than
  // three bytes substr() just returns what there is.
  if (body.substr(0, 3) == "\xef\xbb\xbf"sv) i = 3;
  while (i < body.size() &&
         (body[i] == ' ' || body[i] == '\t' || body[i] == '\n' || body[i] == '\r' || body[i] == '\f')) {
    ++i;
  }
  for (std::string_view opening : kHtmlOpenings) {
    // The extra byte is the one that must follow the opening, read below as next. A body of just
    // "<html" has 5 bytes where 6 are needed, so it does not match.
    if (body.size() < i + opening.size() + 1) continue;
    bool match = true;
    for (size_t k = 0; k < opening.size() && match; ++k) {
      // Only the body's letter is lowered, so the openings in the table must be written in lower
      // case. The cast matters because tolower() is undefined for negative char values, which
      // bytes above 0x7f can be.
      match = std::tolower(static_cast<unsigned char>(body[i + k])) == opening[k];
    }
    const char next = body[i + opening.size()];
    if (match && (next == ' ' || next == '>')) return true;
  }
  return false;
}

bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

}  // namespace

std::optional<std::string> sniff_content_type(std::string_view body) {
  // The first entry that fits decides. A body with "ftypisom" at offset 4 passes over the longer
  // ftyp entries and ends at the plain "ftyp" one as video/mp4.
  for (const Signature& sig : kSignatures) {
    if (starts_with_at(body, sig.offset, sig.magic)) return std::string(sig.type);
  }
  // RIFF is a container shared by several formats: bytes 4 to 7 hold a size and bytes 8 to 11 name
  // the form, hence the 12 bytes needed. An unlisted form falls through and ends as no match.
  if (starts_with_at(body, 0, "RIFF") && body.size() >= 12) {
    const std::string_view form = body.substr(8, 4);
    if (form == "WEBP") return std::string("image/webp");
    if (form == "WAVE") return std::string("audio/wav");
    if (form == "AVI ") return std::string("video/x-msvideo");
  }
  // Two letters are weak evidence, so the body must also be long enough for the 14-byte BMP file
  // header; a short text such as "BMW" is not taken for an image.
  if (starts_with_at(body, 0, "BM") && body.size() >= 14) return std::string("image/bmp");
  if (is_html(body)) return std::string("text/html");
  return std::nullopt;
}

std::string content_type_by_extension(std::string_view path) {
  // The last dot of the whole path counts, even one in a folder name: "/app.min.js" gives "js",
  // but "/v1.2/app" gives "2/app" and so the default. The comparisons are case-sensitive, so "JS"
  // gets the default too.
  const size_t dot = path.rfind('.');
  const std::string_view ext = dot == std::string_view::npos ? ""sv : path.substr(dot + 1);
  if (ext == "bin") return "application/octet-stream";
  if (ext == "css" || ext == "less" || ext == "sass" || ext == "styl") return "text/css";
  if (ext == "csv") return "text/csv";
  if (ext == "html") return "text/html";
  if (ext == "ico") return "image/vnd.microsoft.icon";
  if (ext == "js" || ext == "mjs") return "text/javascript";
  if (ext == "json") return "application/json";
  if (ext == "jsonld") return "application/ld+json";
  if (ext == "mp4") return "video/mp4";
  if (ext == "rtf") return "application/rtf";
  if (ext == "svg") return "image/svg+xml";
  if (ext == "txt") return "text/plain";
  return "text/html";
}

std::string content_type_for(std::string_view path, std::string_view body) {
  // An SVG file is text and may open with "<!-- ", which the sniffer would report as text/html.
  // Other paths let the content win: PNG bytes under "/logo.bin" are served as image/png.
  if (!ends_with(path, ".svg")) {
    if (auto sniffed = sniff_content_type(body); sniffed && *sniffed != "text/plain") {
      return *sniffed;
    }
  }
  return content_type_by_extension(path);
}

}  // namespace tg::asset
