#include "text.h"

#include <glib.h>

namespace tg {
namespace {

// Reads one code point at `pos` and advances past it. Input is valid UTF-8
// (callers decode with decode_lossy first); a stray byte is taken as itself.
char32_t next_code_point(std::string_view s, size_t& pos) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data()) + pos;
  size_t left = s.size() - pos;
  if (p[0] < 0x80) {
    pos += 1;
    return p[0];
  }
  int len = p[0] >= 0xF0 ? 4 : p[0] >= 0xE0 ? 3 : p[0] >= 0xC0 ? 2 : 1;
  // A sequence that the end of the text cuts off is taken as one byte, so the loop below cannot
  // read past the view.
  if (static_cast<size_t>(len) > left || len == 1) {
    pos += 1;
    return p[0];
  }
  // The shift leaves the lead byte's payload bits: for C2 A0 the mask is 0x1F, giving 0x02, and
  // the next byte makes (0x02 << 6) | 0x20 = 0xA0, the no-break space.
  char32_t cp = p[0] & (0x7F >> len);
  for (int i = 1; i < len; ++i) cp = (cp << 6) | (p[i] & 0x3F);
  pos += len;
  return cp;
}

struct Span {
  size_t begin;
  size_t end;
};

// The first maximal run of non-space code points; empty when there is none.
Span first_word(std::string_view s) {
  size_t pos = 0;
  size_t begin = s.size();
  while (pos < s.size()) {
    size_t here = pos;
    if (!is_unicode_space(next_code_point(s, pos))) {
      begin = here;
      break;
    }
  }
  // `pos` is already behind the word's first code point, so a word of one character at the end of
  // the text still gets its full length.
  size_t end = pos;
  while (pos < s.size()) {
    if (is_unicode_space(next_code_point(s, pos))) break;
    end = pos;
  }
  return {begin, begin < s.size() ? end : begin};
}

constexpr std::string_view kCutMark = "\u2026";

bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The longest beginning of valid UTF-8 `s` of at most `n` bytes.
std::string_view head_of(std::string_view s, size_t n) {
  if (s.size() <= n) return s;
  while (n > 0 && is_continuation(s[n])) --n;
  return s.substr(0, n);
}

// The longest end of valid UTF-8 `s` of at most `n` bytes.
std::string_view tail_of(std::string_view s, size_t n) {
  if (s.size() <= n) return s;
  size_t start = s.size() - n;
  while (start < s.size() && is_continuation(s[start])) ++start;
  return s.substr(start);
}

}  // namespace

std::string decode_lossy(std::string_view bytes) {
  gchar* valid = g_utf8_make_valid(bytes.data(), static_cast<gssize>(bytes.size()));
  std::string out(valid);
  g_free(valid);
  return out;
}

bool is_unicode_space(char32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F ||
         cp == 0x3000;
}

std::string trim_unicode(std::string_view text) {
  size_t begin = text.size();
  size_t end = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t here = pos;
    if (!is_unicode_space(next_code_point(text, pos))) {
      if (begin == text.size()) begin = here;
      // Moves on with each non-space code point, so inner spaces stay and just those after the
      // last one are cut.
      end = pos;
    }
  }
  return begin < end ? std::string(text.substr(begin, end - begin)) : std::string();
}

std::string cut_question(std::string_view text, size_t limit) {
  // Only what can be kept is decoded: a window as long as the limit at each
  // end, the end's window starting on a character.
  std::string head_window;
  std::string tail_window;
  if (text.size() <= limit) {
    head_window = decode_lossy(text);
    if (head_window.size() <= limit) return head_window;
    tail_window = head_window;
  } else {
    head_window = decode_lossy(text.substr(0, limit));
    size_t start = text.size() - limit;
    for (int i = 0; i < 3 && start < text.size() && is_continuation(text[start]); ++i) ++start;
    tail_window = decode_lossy(text.substr(start));
  }
  if (limit < kCutMark.size() + 2) {
    if (limit < kCutMark.size()) return std::string(head_of(head_window, limit));
    return std::string(head_of(head_window, limit - kCutMark.size())) + std::string(kCutMark);
  }
  const size_t budget = limit - kCutMark.size();
  std::string_view tail = tail_of(tail_window, budget / 4);
  // The end starts on a whole line when it holds the start of one.
  if (size_t lf = tail.find('\n'); lf != std::string_view::npos && lf + 1 < tail.size()) {
    tail.remove_prefix(lf + 1);
  }
  std::string out(head_of(head_window, budget - tail.size()));
  out += kCutMark;
  out += tail;
  return out;
}

std::vector<std::string> parse_model_list(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t lf = text.find('\n', start);
    if (lf == std::string_view::npos) {
      // A '\r' left on this last line does no harm: first_word counts it as white space.
      lines.emplace_back(text.substr(start));
      break;
    }
    size_t end = lf;
    if (end > start && text[end - 1] == '\r') --end;
    lines.emplace_back(text.substr(start, end - start));
    start = lf + 1;
  }

  static constexpr std::string_view kLatest = ":latest";
  std::vector<std::string> names;
  // Starting at 1 skips the header, so empty output or a header alone gives no names.
  for (size_t i = 1; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    Span word = first_word(line);
    if (word.begin >= word.end) continue;
    std::string_view name(line.data() + word.begin, word.end - word.begin);
    while (name.size() >= kLatest.size() && name.substr(name.size() - kLatest.size()) == kLatest) {
      name.remove_suffix(kLatest.size());
    }
    names.emplace_back(name);
  }
  return names;
}

}  // namespace tg
