// One answer of the asset origin handler: request address in, status, headers and
// body out. The bundle is reached through AssetSource so tests can swap it.
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "asset_policy.h"

namespace tg::asset {

struct AssetSource {
  // Decompressed content of `key`, or nothing when the key is not in the bundle.
  std::function<std::optional<std::string>(std::string_view key)> get;
  // Digests of every script file of the bundle.
  std::function<const std::vector<std::string>&()> script_digests;
  // Digests of the inline scripts of the page `key`.
  std::function<const std::vector<std::string>&(std::string_view key)> page_digests;
};

struct AssetResponse {
  int status = 200;
  std::string reason;
  // Every header of the response, Content-Type included; names are literals.
  std::vector<std::pair<const char*, std::string>> headers;
  std::string body;

  const std::string* header(std::string_view name) const;
};

// Answers requests from one source. What does not change between responses is
// worked out once: the policy header's fixed text when the server is made, and
// per key, on its first request, the content type of a direct hit, whether a
// page is valid UTF-8, whether it holds nonce placeholders and whether its
// policy element names manifest-src, which its served text goes without. Every request
// still looks its key up and decompresses anew, and draws its own nonces. The
// source's contents must not change while the server lives.
class AssetServer {
 public:
  AssetServer(AssetSource source, std::string_view origin, std::string_view shell_policy);

  // Answers `uri` (the request's full address). The method and the request
  // headers do not matter: every request gets the same kind of answer.
  AssetResponse serve(std::string_view uri, const RandomSource& random = os_random_u64) const;

 private:
  struct KeyFacts {
    std::string direct_type;  // content type when the request path is the key itself
    bool valid_utf8 = true;
    bool script_placeholder = false;
    bool style_placeholder = false;
    bool drops_directive = false;  // its policy element names a directive WebKit lacks
  };
  KeyFacts facts(const std::string& key, const std::string& body) const;

  AssetSource source_;
  std::string origin_;
  PolicyTemplate policy_;
  mutable std::mutex mutex_;
  mutable std::unordered_map<std::string, KeyFacts> facts_;
};

// One request answered by a server made for it alone, for callers that serve once.
AssetResponse serve_asset(std::string_view uri, const AssetSource& source, std::string_view origin,
                          std::string_view shell_policy, const RandomSource& random = os_random_u64);

}  // namespace tg::asset
