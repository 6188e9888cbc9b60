/*
 * Answers requests for the program's own URI scheme from the embedded bundle. Registration builds
 * the one shared server and hands WebKit the callback; after that each request's address goes to
 * the server, and the answer's body, status and headers are turned into a WebKit response before
 * the callback returns. The body is kept alive by a chain of references, from response to stream
 * to bytes to string, so WebKit can go on reading it after the callback has ended.
 */
#include "asset_scheme.h"

#include <string>

#include "bundle/bundle.h"
#include "core/asset_response.h"
#include "core/config.h"

namespace {

// Made when the scheme is registered, before the first request.
const tg::asset::AssetServer& bundle_server() {
  static const tg::asset::AssetServer server(
      {tg::bundle_get, tg::bundle_script_digests, tg::bundle_page_digests}, tg::config::kOrigin,
      tg::config::kShellPolicy);
  return server;
}

// Receives the string object itself, not the character pointer the GBytes exposes, since only the
// object can be deleted.
void free_string_cb(gpointer data) { delete static_cast<std::string*>(data); }

void asset_request_cb(WebKitURISchemeRequest* request, gpointer /*user_data*/) {
  tg::asset::AssetResponse answer = bundle_server().serve(webkit_uri_scheme_request_get_uri(request));

  // The body moves into the GBytes; no copy of large scripts.
  auto* body = new std::string(std::move(answer.body));
  // The GBytes points into the string's own buffer, so the string must not be touched from here
  // on; it is deleted when the last reference to the bytes goes.
  GBytes* bytes = g_bytes_new_with_free_func(body->data(), body->size(), free_string_cb, body);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);

  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(answer.status), answer.reason.c_str());
  // Setting the header list replaces every header, Content-Type included, so the
  // list carries it as well.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : answer.headers) {
    soup_message_headers_append(headers, name, value.c_str());
  }
  // Only the body was moved out of the answer, so its headers can still be read here.
  if (const std::string* type = answer.header("Content-Type")) {
    webkit_uri_scheme_response_set_content_type(response, type->c_str());
  }
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response);

  // These drop only the local references. The headers are not released here because the response
  // already owns them.
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

}  // namespace

void tg_register_asset_scheme(WebKitWebContext* ctx) {
  bundle_server();
  webkit_web_context_register_uri_scheme(ctx, tg::config::kScheme, asset_request_cb, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(ctx);
  webkit_security_manager_register_uri_scheme_as_secure(security, tg::config::kScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, tg::config::kScheme);
}
