/*
 * Turns policy text into directives and back, and builds Content-Security-Policy header values
 * from a fixed part plus values that change per call. PolicyTemplate parses the shell policy and
 * joins the script digests once, when constructed; header() then only reads that state and appends
 * nonces and page digests. replace_placeholder writes random numbers into a text and returns them,
 * in a form header() accepts as nonces, so the text and the header can carry the same numbers.
 * drop_meta_directive works on the other place a policy can live, the meta tag inside the page.
 */
#include "asset_policy.h"

#include <sys/random.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <random>

namespace tg::asset {

namespace {

std::string_view trim(std::string_view s) {
  const auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; };
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

// A run of whitespace counts as one break, so no word is ever empty; blank input gives an empty
// list, which parse_policy relies on to skip stray semicolons.
std::vector<std::string> split_words(std::string_view s) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r' || s[i] == '\f')) {
      ++i;
    }
    const size_t start = i;
    while (i < s.size() && !(s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r' || s[i] == '\f')) {
      ++i;
    }
    if (i > start) words.emplace_back(s.substr(start, i - start));
  }
  return words;
}

}  // namespace

// Splits at each ";" and takes the first word of a piece as the directive's name, the rest as its
// sources. Names are compared exactly, including case.
Policy parse_policy(std::string_view text) {
  Policy policy;
  size_t start = 0;
  // The bound is inclusive because start may equal the size after a final ";"; that empty piece is
  // skipped, and the next start lies past the end and stops the loop.
  while (start <= text.size()) {
    size_t end = text.find(';', start);
    if (end == std::string_view::npos) end = text.size();
    std::vector<std::string> words = split_words(trim(text.substr(start, end - start)));
    if (!words.empty()) {
      Directive d{words.front(), {words.begin() + 1, words.end()}};
      auto same =
          std::find_if(policy.begin(), policy.end(), [&](const Directive& x) { return x.name == d.name; });
      // A repeated name keeps its first position but takes the later sources: "a x; b y; a z"
      // becomes "a z; b y".
      if (same != policy.end()) {
        same->sources = std::move(d.sources);
      } else {
        policy.push_back(std::move(d));
      }
    }
    start = end + 1;
  }
  return policy;
}

std::string policy_header(const Policy& policy) {
  std::string out;
  for (const Directive& d : policy) {
    if (!out.empty()) out += "; ";
    out += d.name;
    for (const std::string& src : d.sources) {
      out += ' ';
      out += src;
    }
  }
  return out;
}

// Edits html in place and returns true only if a directive was cut. Only the first http-equiv
// match is examined, with exact spelling and double quotes; anything else leaves the page
// untouched. Dropping b from "a x; b y; c z" leaves "a x; c z".
bool drop_meta_directive(std::string& html, std::string_view name) {
  static constexpr std::string_view kEquiv = "http-equiv=\"Content-Security-Policy\"";
  static constexpr std::string_view kContent = "content=\"";
  const size_t equiv = html.find(kEquiv);
  // An empty name would equal the empty word found after a trailing ";", so it is turned away
  // here.
  if (equiv == std::string::npos || name.empty()) return false;
  const size_t tag = html.rfind('<', equiv);
  const size_t tag_end = html.find('>', equiv);
  if (tag == std::string::npos || tag_end == std::string::npos || html.compare(tag, 5, "<meta") != 0) {
    return false;
  }
  const size_t content = html.find(kContent, tag);
  if (content == std::string::npos || content > tag_end) return false;
  const size_t begin = content + kContent.size();
  const size_t end = html.find('"', begin);
  if (end == std::string::npos) return false;
  // Each directive runs from its first word to its ";" (or the attribute's end).
  for (size_t at = begin; at < end;) {
    size_t word = at;
    while (word < end && (html[word] == ' ' || html[word] == '\t' || html[word] == '\n')) ++word;
    size_t stop = html.find(';', word);
    // A ";" beyond the closing quote belongs to later markup, so the last directive ends at the
    // quote.
    if (stop == std::string::npos || stop > end) stop = end;
    size_t word_end = word;
    while (word_end < stop && html[word_end] != ' ' && html[word_end] != '\t' && html[word_end] != '\n') {
      ++word_end;
    }
    if (std::string_view(html).substr(word, word_end - word) == name) {
      // The directive's own ";" and the spaces after it go too, but the cut never reaches the
      // closing quote.
      size_t cut_end = stop < end ? stop + 1 : end;
      while (cut_end < end && html[cut_end] == ' ') ++cut_end;
      html.erase(word, cut_end - word);
      return true;
    }
    at = stop + 1;
  }
  return false;
}

uint64_t os_random_u64() {
  uint64_t value = 0;
  auto* bytes = reinterpret_cast<unsigned char*>(&value);
  size_t got = 0;
  // getrandom may be interrupted by a signal, so the loop goes on until all eight bytes are
  // filled.
  while (got < sizeof value) {
    const ssize_t n = getrandom(bytes + got, sizeof value - got, 0);
    if (n > 0) {
      got += static_cast<size_t>(n);
    } else if (n < 0 && errno != EINTR) {
      // No getrandom (very old kernel): random_device reads the same kernel pool.
      std::random_device device;
      return (static_cast<uint64_t>(device()) << 32) | device();
    }
  }
  return value;
}

std::vector<uint64_t> replace_placeholder(std::string& text, std::string_view placeholder,
                                          const RandomSource& random) {
  std::vector<uint64_t> numbers;
  // find() matches an empty string at every position, so the loop below would never end.
  if (placeholder.empty()) return numbers;
  size_t pos = 0;
  while ((pos = text.find(placeholder, pos)) != std::string::npos) {
    const uint64_t n = random();
    const std::string digits = std::to_string(n);
    text.replace(pos, placeholder.size(), digits);
    // Continuing after the inserted digits keeps them from being searched again. Each occurrence
    // gets its own number, returned in text order.
    pos += digits.size();
    numbers.push_back(n);
  }
  return numbers;
}

PolicyTemplate::PolicyTemplate(std::string_view shell_policy,
                               const std::vector<std::string>& script_digests) {
  for (const Directive& d : parse_policy(shell_policy)) {
    // The index is taken before the push, so it is the position this directive is about to get.
    if (d.name == "script-src") script_ = parts_.size();
    if (d.name == "style-src") style_ = parts_.size();
    Part part{policy_header({d}), false};
    part.has_self = std::find(d.sources.begin(), d.sources.end(), "'self'") != d.sources.end();
    // The extra 2 covers the "; " separator; the sum lets header() reserve its buffer in one go.
    size_ += part.text.size() + 2;
    parts_.push_back(std::move(part));
  }
  // The builds of the bundle share most of their scripts: each digest is
  // written once, or the header grows by every build's copy.
  for (const std::string& digest : script_digests) {
    if (!digest_set_.insert(digest).second) continue;
    if (!digests_.empty()) digests_ += ' ';
    digests_ += digest;
  }
}

namespace {

void append_nonces(std::string& out, const std::vector<uint64_t>& nonces) {
  // The largest 64-bit number has 20 digits, so 24 bytes hold it with its terminator.
  char digits[24];
  for (uint64_t n : nonces) {
    out += " 'nonce-";
    const int len = std::snprintf(digits, sizeof digits, "%" PRIu64, n);
    out.append(digits, static_cast<size_t>(len));
    out += '\'';
  }
}

}  // namespace

// With the shell policy "default-src 'self'; script-src 'self'", no digests, script nonce 7 and
// style nonce 9, the result is "default-src 'self'; script-src 'self' 'nonce-7'; style-src 'self'
// 'nonce-9'". Without nonces or digests the shell policy comes back with no source added.
std::string PolicyTemplate::header(const std::vector<uint64_t>& script_nonces,
                                   const std::vector<uint64_t>& style_nonces,
                                   const std::vector<std::string>& page_digests) const {
  const bool add_script = !script_nonces.empty() || !digests_.empty() || !page_digests.empty();
  const bool add_style = !style_nonces.empty();
  std::string out;
  out.reserve(size_ + digests_.size() + 64 + 32 * (script_nonces.size() + style_nonces.size()) +
              64 * page_digests.size());

  const auto add_sources = [&](bool has_self, const std::vector<uint64_t>& nonces, bool scripts) {
    // A script-src or style-src replaces the default-src fallback for its kind, so one created
    // here must name the page's own origin itself.
    if (!has_self) out += " 'self'";
    append_nonces(out, nonces);
    if (!scripts) return;
    if (!digests_.empty()) {
      out += ' ';
      out += digests_;
    }
    for (size_t i = 0; i < page_digests.size(); ++i) {
      const std::string& d = page_digests[i];
      // Skips a page digest the template already wrote, or one that appeared earlier in this same
      // list.
      if (digest_set_.count(d) ||
          std::find(page_digests.begin(), page_digests.begin() + static_cast<std::ptrdiff_t>(i), d) !=
              page_digests.begin() + static_cast<std::ptrdiff_t>(i)) {
        continue;
      }
      out += ' ';
      out += d;
    }
  };
  const auto separate = [&] {
    if (!out.empty()) out += "; ";
  };

  for (size_t i = 0; i < parts_.size(); ++i) {
    separate();
    out += parts_[i].text;
    if (i == script_ && add_script) add_sources(parts_[i].has_self, script_nonces, true);
    if (i == style_ && add_style) add_sources(parts_[i].has_self, style_nonces, false);
  }
  // A missing directive is created, script-src before style-src.
  if (script_ == npos && add_script) {
    separate();
    out += "script-src";
    add_sources(false, script_nonces, true);
  }
  if (style_ == npos && add_style) {
    separate();
    out += "style-src";
    add_sources(false, style_nonces, false);
  }
  return out;
}

}  // namespace tg::asset
