// The content security policy header of served pages and the nonce placeholders
// of stored pages. Pure functions; no GTK.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace tg::asset {

inline constexpr std::string_view kScriptNoncePlaceholder = "__APPSHELL_SCRIPT_NONCE__";
inline constexpr std::string_view kStyleNoncePlaceholder = "__APPSHELL_STYLE_NONCE__";

struct Directive {
  std::string name;
  std::vector<std::string> sources;
};

// Directives in the order of first appearance; a repeated name replaces the
// earlier directive's sources.
using Policy = std::vector<Directive>;

Policy parse_policy(std::string_view text);

// "name src src; name src ..."
std::string policy_header(const Policy& policy);

// Removes the directive `name` (with its ";") from the content of the page's
// first policy element (<meta http-equiv="Content-Security-Policy" ...>),
// which must use double quotes; answers whether it was there.
bool drop_meta_directive(std::string& html, std::string_view name);

// Draws 64 bits from the operating system's random source.
uint64_t os_random_u64();

using RandomSource = std::function<uint64_t()>;

// Replaces every occurrence of `placeholder` in `text` with a fresh decimal number
// from `random`; returns the numbers in order of occurrence.
std::vector<uint64_t> replace_placeholder(std::string& text, std::string_view placeholder,
                                          const RandomSource& random);

// The policy header of served pages, taken apart once: only the nonces and the
// page's own digests are written per response.
class PolicyTemplate {
 public:
  PolicyTemplate(std::string_view shell_policy, const std::vector<std::string>& script_digests);

  // The shell policy where, for script-src and for style-src, when there are
  // nonces or digests to add: the directive exists (appended when missing) and
  // holds 'self', then one 'nonce-N' per nonce, then the digests. script-src's
  // digests are the script digests followed by `page_digests`, each digest
  // once; style-src has none.
  std::string header(const std::vector<uint64_t>& script_nonces, const std::vector<uint64_t>& style_nonces,
                     const std::vector<std::string>& page_digests) const;

 private:
  struct Part {
    std::string text;       // "name src src", as written
    bool has_self = false;  // 'self' is among the sources
  };
  std::vector<Part> parts_;
  size_t script_ = npos;  // index of script-src in parts_, if present
  size_t style_ = npos;
  std::string digests_;  // the script digests, each once, joined by single spaces
  std::unordered_set<std::string> digest_set_;
  size_t size_ = 0;  // bytes of the header without nonces and page digests
  static constexpr size_t npos = static_cast<size_t>(-1);
};

}  // namespace tg::asset
