// Request address → path → candidate keys, for any address the web view may hand over.
#include "shell/core/asset_path.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view uri(reinterpret_cast<const char*>(data), size);
  std::string path = tg::asset::request_path(uri, "tallyglass://localhost");
  FUZZ_CHECK(valid_utf8(path));
  // A literal "?" always starts the query, so one in the path came from an escape.
  FUZZ_CHECK(path.find('?') == std::string::npos || uri.find("%3F") != std::string_view::npos ||
             uri.find("%3f") != std::string_view::npos);

  auto keys = tg::asset::candidate_keys(path);
  FUZZ_CHECK(!keys.empty());
  FUZZ_CHECK(keys.back() == "/index.html");
  for (const auto& key : keys) FUZZ_CHECK(!key.empty() && key[0] == '/');

  std::string decoded = tg::asset::percent_decode_lenient(uri);
  FUZZ_CHECK(decoded.size() <= uri.size());
  FUZZ_CHECK(valid_utf8(tg::asset::to_valid_utf8(decoded)));
  return 0;
}
