// Content sniffing and the extension table: any request path, any body.
#include "fuzz_support.h"
#include "shell/core/asset_content_type.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto [path, body] = split_at_nul({reinterpret_cast<const char*>(data), size});
  std::string type = tg::asset::content_type_for(path, body);
  FUZZ_CHECK(!type.empty());
  // A header value: no line breaks or NULs can be smuggled into it.
  FUZZ_CHECK(type.find_first_of("\r\n", 0) == std::string::npos && type.find('\0') == std::string::npos);
  if (auto sniffed = tg::asset::sniff_content_type(body)) FUZZ_CHECK(!sniffed->empty());
  FUZZ_CHECK(!tg::asset::content_type_by_extension(path).empty());
  return 0;
}
