// Request address → bundle key: the path steps and the lookup candidates of the
// asset origin handler. Pure functions; no GTK.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tg::asset {

// Decodes %XX escapes; a "%" that does not start a valid escape is kept as is.
std::string percent_decode_lenient(std::string_view text);

// Returns `bytes` with every byte that is not part of valid UTF-8 replaced by U+FFFD.
std::string to_valid_utf8(std::string bytes);

// The request path: query and fragment cut off, origin removed, one trailing "/"
// removed, percent-decoded, "" → "index.html", one leading "/" removed.
// An address outside `origin` gives "index.html".
std::string request_path(std::string_view uri, std::string_view origin);

// Bundle keys to try for `path`, first hit wins.
std::vector<std::string> candidate_keys(std::string_view path);

}  // namespace tg::asset
