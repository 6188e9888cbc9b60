// Text helpers for the output of outside programs and the page's questions.
#pragma once

#include <cstddef>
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

// A page's alert() or confirm() text is laid out by GTK on the UI thread in
// time that grows faster than its length (seconds at 100 kB), so the dialog
// gets at most this many bytes.
inline constexpr size_t kMaxQuestionBytes = 4096;

// The question as its dialog shows it: valid UTF-8 (invalid bytes become
// U+FFFD) of at most `limit` bytes. A longer text keeps its beginning and its
// end, where the question itself usually stands, with "…" where the middle
// was cut; no character is split. A limit too small for that gives the
// beginning alone (and "…" when it fits).
std::string cut_question(std::string_view text, size_t limit = kMaxQuestionBytes);

// Model names from the output of `ollama list`: the header line is dropped,
// each further line gives its first word, and a trailing run of ":latest"
// is removed from it. Blank lines are skipped; order and duplicates are kept.
std::vector<std::string> parse_model_list(std::string_view text);

}  // namespace tg
