// Content-Type of a bundle response: file signature first, then the extension of
// the request path. Pure functions; no GTK.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tg::asset {

// The type named by a known file signature at the start of `body`, if any.
std::optional<std::string> sniff_content_type(std::string_view body);

// The type by the text after the last "." of `path` (text/html when unknown).
std::string content_type_by_extension(std::string_view path);

// The full rule: the signature of `body` unless `path` ends in ".svg", else the
// extension of `path`. `path` is the request path, not the resolved key, so a
// missing file answered by the root page is typed by the page's own signature.
std::string content_type_for(std::string_view path, std::string_view body);

}  // namespace tg::asset
