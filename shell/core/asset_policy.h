// The content security policy header of served pages and the nonce placeholders
// of stored pages. Pure functions; no GTK.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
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

// Draws 64 bits from the operating system's random source.
uint64_t os_random_u64();

using RandomSource = std::function<uint64_t()>;

// Replaces every occurrence of `placeholder` in `text` with a fresh decimal number
// from `random`; returns the numbers in order of occurrence.
std::vector<uint64_t> replace_placeholder(std::string& text, std::string_view placeholder,
                                          const RandomSource& random);

// When there are nonces or digests: ensures `directive` exists and holds 'self',
// then appends one 'nonce-N' per nonce, then `digests`, then `more_digests`.
void add_script_like_sources(Policy& policy, std::string_view directive,
                             const std::vector<uint64_t>& nonces,
                             const std::vector<std::string>& digests,
                             const std::vector<std::string>& more_digests = {});

}  // namespace tg::asset
