#include "asset_response.h"

#include "asset_content_type.h"
#include "asset_path.h"

namespace tg::asset {

namespace {

bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

}  // namespace

const std::string* AssetResponse::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (key == name) return &value;
  }
  return nullptr;
}

AssetResponse serve_asset(std::string_view uri, const AssetSource& source,
                          std::string_view origin, std::string_view shell_policy,
                          const RandomSource& random) {
  const std::string path = request_path(uri, origin);
  AssetResponse response;

  std::optional<std::string> content;
  std::string resolved;
  for (std::string& key : candidate_keys(path)) {
    content = source.get(key);
    if (content) {
      resolved = std::move(key);
      break;
    }
  }

  if (!content) {
    response.status = 500;
    response.reason = "Internal Server Error";
    response.headers = {{"Content-Type", "text/plain"},
                        {"Access-Control-Allow-Origin", std::string(origin)}};
    response.body = "asset not found: " + path;
    return response;
  }

  response.reason = "OK";
  std::string policy_text;
  if (ends_with(resolved, ".html")) {
    std::string text = to_valid_utf8(std::move(*content));
    Policy policy = parse_policy(shell_policy);

    add_script_like_sources(policy, "script-src",
                            replace_placeholder(text, kScriptNoncePlaceholder, random),
                            source.script_digests(), source.page_digests(resolved));
    add_script_like_sources(policy, "style-src",
                            replace_placeholder(text, kStyleNoncePlaceholder, random), {});

    policy_text = policy_header(policy);
    response.body = std::move(text);
  } else {
    response.body = std::move(*content);
  }

  response.headers = {{"Content-Type", content_type_for(path, response.body)},
                      {"Access-Control-Allow-Origin", std::string(origin)}};
  if (!policy_text.empty()) {
    response.headers.emplace_back("Content-Security-Policy", std::move(policy_text));
  }
  return response;
}

}  // namespace tg::asset
