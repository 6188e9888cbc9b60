#include "asset_response.h"

#include <glib.h>

#include "asset_content_type.h"
#include "asset_path.h"

namespace tg::asset {

namespace {

bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// The pages' own policy names manifest-src for the browsers that install the
// app; WebKit knows no such directive and warns of it on every page. The
// shell uses no manifest, and default-src covers one in WebKit, so its pages
// go without it.
constexpr std::string_view kDirectiveWebKitLacks = "manifest-src";

}  // namespace

// Names are compared case-sensitively and the first match wins. The pointer refers into this
// response, so it is valid only while the response lives and its headers are unchanged.
const std::string* AssetResponse::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (key == name) return &value;
  }
  return nullptr;
}

// policy_ reads source_, not the parameter, which has been moved from by then. This depends on
// source_ being declared before policy_ in the class.
AssetServer::AssetServer(AssetSource source, std::string_view origin, std::string_view shell_policy)
    : source_(std::move(source)), origin_(origin), policy_(shell_policy, source_.script_digests()) {}

AssetServer::KeyFacts AssetServer::facts(const std::string& key, const std::string& body) const {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (const auto it = facts_.find(key); it != facts_.end()) return it->second;
  }
  KeyFacts f;
  // The request path of a direct hit is the key without its "/".
  f.direct_type = content_type_for(std::string_view(key).substr(1), body);
  if (ends_with(key, ".html")) {
    f.valid_utf8 = g_utf8_validate_len(body.data(), body.size(), nullptr);
    f.script_placeholder = body.find(kScriptNoncePlaceholder) != std::string::npos;
    f.style_placeholder = body.find(kStyleNoncePlaceholder) != std::string::npos;
    std::string probe = body;
    f.drops_directive = drop_meta_directive(probe, kDirectiveWebKitLacks);
  }
  std::lock_guard<std::mutex> lock(mutex_);
  return facts_.try_emplace(key, std::move(f)).first->second;
}

AssetResponse AssetServer::serve(std::string_view uri, const RandomSource& random) const {
  const std::string path = request_path(uri, origin_);
  AssetResponse response;

  // The path itself is by far the most common hit; the other candidates are
  // only made when it misses.
  std::string resolved = "/" + path;
  std::optional<std::string> content = source_.get(resolved);
  if (!content) {
    std::vector<std::string> candidates = candidate_keys(path);
    for (size_t i = 1; i < candidates.size() && !content; ++i) {
      content = source_.get(candidates[i]);
      if (content) resolved = std::move(candidates[i]);
    }
  }

  if (!content) {
    response.status = 500;
    response.reason = "Internal Server Error";
    response.headers.emplace_back("Content-Type", "text/plain");
    response.headers.emplace_back("Access-Control-Allow-Origin", origin_);
    response.body = "asset not found: " + path;
    return response;
  }

  response.reason = "OK";
  const KeyFacts f = facts(resolved, *content);
  std::string policy_text;
  if (ends_with(resolved, ".html")) {
    std::string text = f.valid_utf8 ? std::move(*content) : to_valid_utf8(std::move(*content));
    if (f.drops_directive) drop_meta_directive(text, kDirectiveWebKitLacks);
    // Script numbers are drawn before style numbers.
    std::vector<uint64_t> script_nonces;
    std::vector<uint64_t> style_nonces;
    if (f.script_placeholder) {
      script_nonces = replace_placeholder(text, kScriptNoncePlaceholder, random);
    }
    if (f.style_placeholder) style_nonces = replace_placeholder(text, kStyleNoncePlaceholder, random);
    policy_text = policy_.header(script_nonces, style_nonces, source_.page_digests(resolved));
    response.body = std::move(text);
  } else {
    response.body = std::move(*content);
  }

  // The content type follows the request path; only a direct hit has the key's own.
  // A page the serving step changed is sniffed as sent.
  const bool direct = resolved.size() == path.size() + 1 && resolved.compare(1, path.size(), path) == 0 &&
                      f.valid_utf8 && !f.script_placeholder && !f.style_placeholder && !f.drops_directive;
  response.headers.reserve(3);
  response.headers.emplace_back(
      "Content-Type", direct ? f.direct_type : content_type_for(path, response.body));
  response.headers.emplace_back("Access-Control-Allow-Origin", origin_);
  if (!policy_text.empty()) {
    response.headers.emplace_back("Content-Security-Policy", std::move(policy_text));
  }
  return response;
}

// The cached facts go away with the temporary server, so each call scans the content again.
AssetResponse serve_asset(std::string_view uri, const AssetSource& source, std::string_view origin,
                          std::string_view shell_policy, const RandomSource& random) {
  return AssetServer(source, origin, shell_policy).serve(uri, random);
}

}  // namespace tg::asset
