/*
 * Copies a page from left to right, adding the nonce placeholder to style start tags and
 * collecting inline script contents on the way. The main loop jumps from one "<" to the next and
 * handles comments, scripts and styles as whole units. The helpers return positions in the input,
 * so everything but the inserted nonce attribute is copied as slices. A construct that is never
 * closed runs to the end of the text.
 */
#include "pack_html.h"

#include <cctype>
#include <optional>

namespace tg::pack {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// The cast matters because std::tolower is undefined for negative values, which non-ASCII bytes
// are where char is signed.
char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// Only the text is lower-cased, so `word` must already be in lower case.
bool iequals_at(std::string_view s, size_t pos, std::string_view word) {
  if (s.size() < pos + word.size()) return false;
  for (size_t i = 0; i < word.size(); ++i) {
    if (lower(s[pos + i]) != word[i]) return false;
  }
  return true;
}

size_t ifind(std::string_view s, std::string_view word, size_t from) {
  for (size_t i = from; i + word.size() <= s.size(); ++i) {
    if (iequals_at(s, i, word)) return i;
  }
  return std::string_view::npos;
}

// True when `s` at `pos` holds "<name" followed by the end of a tag name.
bool opens_tag(std::string_view s, size_t pos, std::string_view name) {
  if (!iequals_at(s, pos + 1, name)) return false;
  const size_t after = pos + 1 + name.size();
  return after >= s.size() || is_space(s[after]) || s[after] == '>' || s[after] == '/';
}

struct Attribute {
  std::string name;   // lower-cased
  size_t begin, end;  // extent of the whole attribute inside the tag
};

struct StartTag {
  size_t end;  // one past the closing ">" (or the end of the text)
  std::vector<Attribute> attributes;
};

// Reads the attributes of a start tag whose name ends at `pos`.
StartTag read_start_tag(std::string_view s, size_t pos) {
  // The end of the text stands as the tag's end until a ">" outside quotes is found.
  StartTag tag{s.size(), {}};
  size_t i = pos;
  while (i < s.size()) {
    while (i < s.size() && (is_space(s[i]) || s[i] == '/')) ++i;
    if (i >= s.size()) break;
    if (s[i] == '>') {
      tag.end = i + 1;
      return tag;
    }
    const size_t begin = i;
    std::string name;
    while (i < s.size() && !is_space(s[i]) && s[i] != '>' && s[i] != '=' && !(s[i] == '/' && i > begin)) {
      name.push_back(lower(s[i]));
      ++i;
    }
    // Looks past spaces for "=" without moving i. In `defer src=x` the first attribute thus ends
    // right after "defer", while `nonce = "x"` is taken as one extent.
    size_t j = i;
    while (j < s.size() && is_space(s[j])) ++j;
    if (j < s.size() && s[j] == '=') {
      ++j;
      while (j < s.size() && is_space(s[j])) ++j;
      if (j < s.size() && (s[j] == '"' || s[j] == '\'')) {
        // A quoted value runs to the same quote character, so a ">" inside it, as in title="a>b",
        // does not end the tag.
        const size_t close = s.find(s[j], j + 1);
        j = close == std::string_view::npos ? s.size() : close + 1;
      } else {
        while (j < s.size() && !is_space(s[j]) && s[j] != '>') ++j;
      }
      i = j;
    }
    tag.attributes.push_back(Attribute{std::move(name), begin, i});
  }
  return tag;
}

// Returns the first match when a name is repeated; the pointer is valid only as long as `tag` is.
const Attribute* find_attribute(const StartTag& tag, std::string_view name) {
  for (const Attribute& a : tag.attributes) {
    if (a.name == name) return &a;
  }
  return nullptr;
}

// Position just past "</name ...>" at or after `from`, and where that end tag starts.
std::pair<size_t, size_t> find_end_tag(std::string_view s, std::string_view name, size_t from) {
  const std::string closing = "</" + std::string(name);
  size_t at = from;
  while ((at = ifind(s, closing, at)) != std::string_view::npos) {
    const size_t after = at + closing.size();
    // The name must end here: "</scripts>" does not close a script, and the search goes on after
    // it.
    if (after >= s.size() || is_space(s[after]) || s[after] == '>' || s[after] == '/') {
      const size_t gt = s.find('>', after);
      return {at, gt == std::string_view::npos ? s.size() : gt + 1};
    }
    at = after;
  }
  return {s.size(), s.size()};
}

}  // namespace

PackedPage pack_html(std::string_view html) {
  PackedPage page;
  std::string& out = page.text;
  out.reserve(html.size() + 64);
  size_t i = 0;
  while (i < html.size()) {
    const size_t lt = html.find('<', i);
    if (lt == std::string_view::npos) {
      out.append(html.substr(i));
      break;
    }
    out.append(html.substr(i, lt - i));

    // Tested before the tags, so a "<script" or "<style" inside a comment is neither collected nor
    // changed.
    if (html.compare(lt, 4, "<!--") == 0) {
      const size_t close = html.find("-->", lt + 4);
      const size_t end = close == std::string_view::npos ? html.size() : close + 3;
      out.append(html.substr(lt, end - lt));
      i = end;
    } else if (opens_tag(html, lt, "script")) {
      // Skips the 7 characters of "<script", to where the attributes begin.
      const StartTag tag = read_start_tag(html, lt + 7);
      const auto [content_end, end] = find_end_tag(html, "script", tag.end);
      const std::string_view content = html.substr(tag.end, content_end - tag.end);
      // The digest is later taken over these exact bytes, so they are collected with their
      // whitespace, just as they are copied to the output.
      if (!find_attribute(tag, "src") && !content.empty()) page.inline_scripts.emplace_back(content);
      out.append(html.substr(lt, end - lt));
      i = end;
    } else if (opens_tag(html, lt, "style")) {
      const StartTag tag = read_start_tag(html, lt + 6);
      // The start tag is written anew with the placeholder first: `<style nonce="x"
      // media="print">` becomes `<style nonce="__APPSHELL_STYLE_NONCE__"  media="print">`, with
      // the spaces from both sides of the old nonce kept.
      out.append("<style nonce=\"");
      out.append(kStyleNoncePlaceholder);
      out.push_back('"');
      // The rest of the start tag, minus any nonce it already had.
      size_t copy_from = lt + 6;
      if (const Attribute* nonce = find_attribute(tag, "nonce")) {
        out.append(html.substr(copy_from, nonce->begin - copy_from));
        copy_from = nonce->end;
      }
      // Searching from the end of the start tag takes the whole style content in one step, so a
      // "<" in it is not examined as markup.
      const auto [content_end, end] = find_end_tag(html, "style", tag.end);
      (void)content_end;
      out.append(html.substr(copy_from, end - copy_from));
      i = end;
    } else {
      // For other markup only the "<" is copied; the rest follows as plain text up to the next
      // "<".
      out.push_back('<');
      i = lt + 1;
    }
  }
  return page;
}

}  // namespace tg::pack
