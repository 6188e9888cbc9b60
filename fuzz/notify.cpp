// tgl_notify's arguments from the page: any JSON gives either a refusal or
// texts of valid UTF-8 within their limits and an id of an alert's shape; any
// bytes cut at any limit stay valid UTF-8 within it, a valid text a prefix of
// itself; escaped text holds no markup.
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "fuzz_support.h"
#include "shell/core/notify.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  auto args = nlohmann::json::parse(in, nullptr, false);
  if (!args.is_discarded()) {
    auto parsed = tg::parse_notify_args(args);
    if (parsed.ok()) {
      const tg::NotifyRequest& r = parsed.value();
      FUZZ_CHECK(!r.title.empty() && r.title.size() <= tg::kMaxNotifyTitleBytes && valid_utf8(r.title));
      FUZZ_CHECK(r.body.size() <= tg::kMaxNotifyBodyBytes && valid_utf8(r.body));
      FUZZ_CHECK(r.alert_id.empty() || tg::is_alert_id(r.alert_id));
    }
  }
  if (size < 1) return 0;
  const size_t limit = data[0] % 64;
  const std::string_view text = in.substr(1);
  const std::string cut = tg::cut_text(text, limit);
  FUZZ_CHECK(cut.size() <= limit && valid_utf8(cut));
  if (valid_utf8(text) && text.size() <= limit) FUZZ_CHECK(cut == text);
  if (valid_utf8(text) && text.size() > limit && cut.size() >= 3) {
    const std::string_view kept = std::string_view(cut).substr(0, cut.size() - 3);
    FUZZ_CHECK(text.substr(0, kept.size()) == kept && std::string_view(cut).substr(kept.size()) == "\u2026");
  }
  const std::string escaped = tg::markup_escaped(text);
  FUZZ_CHECK(escaped.find('<') == std::string::npos && escaped.find('>') == std::string::npos);
  return 0;
}
