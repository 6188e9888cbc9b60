// The output of `ollama list` as any bytes the tool might print.
#include "fuzz_support.h"
#include "shell/core/text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text = tg::decode_lossy({reinterpret_cast<const char*>(data), size});
  FUZZ_CHECK(valid_utf8(text));
  for (const auto& name : tg::parse_model_list(text)) {
    FUZZ_CHECK(valid_utf8(name));
    // The length test comes first because size() - 7 would wrap around for a shorter name. The
    // suffix ":latest" has seven characters, so "a:latest" fails here while "latest" passes.
    FUZZ_CHECK(name.size() < 7 || name.compare(name.size() - 7, 7, ":latest") != 0);
    FUZZ_CHECK(name.find_first_of(" \t\r\n") == std::string::npos);
    FUZZ_CHECK(text.find(name) != std::string::npos);
  }
  std::string trimmed = tg::trim_unicode(text);
  FUZZ_CHECK(valid_utf8(trimmed));
  // A second trim must find nothing left to remove.
  FUZZ_CHECK(tg::trim_unicode(trimmed) == trimmed);
  return 0;
}
