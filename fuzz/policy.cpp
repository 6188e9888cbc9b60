// Policy merging: any policy text taken apart, given nonces and digests, and
// put together again.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "shell/core/asset_policy.h"

namespace {

// Returns the first directive of that name, or null. The pointer leads into the policy's own
// storage, so the policy must outlive it unchanged.
const tg::asset::Directive* find(const tg::asset::Policy& policy, std::string_view name) {
  for (const auto& d : policy) {
    if (d.name == name) return &d;
  }
  return nullptr;
}

// A null directive holds nothing, so the result of find() can be passed straight in and a missing
// directive fails the check. Sources are compared whole, quotes included.
bool holds(const tg::asset::Directive* d, const std::string& source) {
  if (!d) return false;
  for (const auto& s : d->sources) {
    if (s == source) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto [policy_text, page] = split_at_nul({reinterpret_cast<const char*>(data), size});
  tg::asset::Policy policy = tg::asset::parse_policy(policy_text);
  for (const auto& d : policy) {
    FUZZ_CHECK(!d.name.empty());
    FUZZ_CHECK(d.name.find(';') == std::string::npos);
    for (const auto& s : d.sources) FUZZ_CHECK(s.find(';') == std::string::npos);
  }
  // Putting the header together and taking it apart again changes nothing.
  std::string header = tg::asset::policy_header(policy);
  FUZZ_CHECK(tg::asset::policy_header(tg::asset::parse_policy(header)) == header);

  // Nonces as a served page gets them from its placeholders.
  std::string text(page);
  size_t placeholders = 0;
  // Counted in page, which stays as it was while the copy in text is rewritten below. Each step
  // skips a whole placeholder, so overlapping matches are not counted twice.
  for (size_t at = page.find(tg::asset::kScriptNoncePlaceholder); at != std::string_view::npos;
       at = page.find(tg::asset::kScriptNoncePlaceholder, at + tg::asset::kScriptNoncePlaceholder.size())) {
    ++placeholders;
  }
  uint64_t next = 1;
  // The generator hands out 1, 2, 3 and so on, which gives each placeholder its own nonce to look
  // for in the merged policy.
  auto nonces =
      tg::asset::replace_placeholder(text, tg::asset::kScriptNoncePlaceholder, [&next] { return next++; });
  FUZZ_CHECK(nonces.size() == placeholders);
  FUZZ_CHECK(text.find(tg::asset::kScriptNoncePlaceholder) == std::string::npos);

  // With no digests and no nonces the template must add nothing: its header parses to the same
  // policy as the input text.
  tg::asset::PolicyTemplate plain(policy_text, {});
  FUZZ_CHECK(tg::asset::policy_header(tg::asset::parse_policy(plain.header({}, {}, {}))) == header);

  // One digest is given at construction and another with the call, so both ways into script-src
  // are covered.
  tg::asset::PolicyTemplate with_digests(policy_text, {"'sha256-AAAA'"});
  tg::asset::Policy merged = tg::asset::parse_policy(with_digests.header(nonces, {7}, {"'sha256-BBBB'"}));
  const auto* script = find(merged, "script-src");
  // This must hold even when the input names no script-src at all, or is empty: the merge has to
  // supply the directive, along with 'self'.
  FUZZ_CHECK(holds(script, "'self'") && holds(script, "'sha256-AAAA'") && holds(script, "'sha256-BBBB'"));
  for (uint64_t n : nonces) FUZZ_CHECK(holds(script, "'nonce-" + std::to_string(n) + "'"));
  const auto* style = find(merged, "style-src");
  FUZZ_CHECK(holds(style, "'self'") && holds(style, "'nonce-7'"));
  // Every other directive is left as it was.
  for (const auto& d : policy) {
    if (d.name == "script-src" || d.name == "style-src") continue;
    const auto* kept = find(merged, d.name);
    // Sources are compared as a sequence, so a change in their order fails as well.
    FUZZ_CHECK(kept && kept->sources == d.sources);
  }
  return 0;
}
