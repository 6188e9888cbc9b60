// Text helpers for the output of outside programs.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tg {

// Decodes bytes as UTF-8; invalid sequences become U+FFFD.
std::string decode_lossy(std::string_view bytes);

// White space in the Unicode sense (the White_Space property).
bool is_unicode_space(char32_t cp);

// Removes Unicode white space at both ends of valid UTF-8 text.
std::string trim_unicode(std::string_view text);

// Model names from the output of `ollama list`: the header line is dropped,
// each further line gives its first word, and a trailing run of ":latest"
// is removed from it. Blank lines are skipped; order and duplicates are kept.
std::vector<std::string> parse_model_list(std::string_view text);

}  // namespace tg
