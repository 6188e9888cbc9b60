// One answer of the asset origin handler: request address in, status, headers and
// body out. The bundle is reached through AssetSource so tests can swap it.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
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
  // Every header of the response, Content-Type included.
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  const std::string* header(std::string_view name) const;
};

// Answers `uri` (the request's full address). The method and the request headers
// do not matter: every request gets the same kind of answer.
AssetResponse serve_asset(std::string_view uri, const AssetSource& source,
                          std::string_view origin, std::string_view shell_policy,
                          const RandomSource& random = os_random_u64);

}  // namespace tg::asset
