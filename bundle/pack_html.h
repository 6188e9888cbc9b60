// The packer's treatment of HTML pages: inline style elements get the style nonce
// placeholder, and the contents of inline scripts are collected for their digests.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tg::pack {

inline constexpr std::string_view kStyleNoncePlaceholder = "__APPSHELL_STYLE_NONCE__";

struct PackedPage {
  std::string text;                         // the page as stored
  std::vector<std::string> inline_scripts;  // contents of script elements without src
};

// Every <style> start tag carries nonce="<placeholder>" afterwards (an existing
// nonce is replaced). Comments and the raw text of script and style elements are
// copied untouched, so markup-like text inside them is never rewritten.
PackedPage pack_html(std::string_view html);

}  // namespace tg::pack
