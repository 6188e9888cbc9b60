// The page's questions cut for their dialog: any bytes and any limit give
// valid UTF-8 within the limit, and a valid text keeps its own ends.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "shell/core/text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  // The first two bytes choose the limit, up to past the default one.
  const size_t limit = (static_cast<size_t>(data[0]) << 8 | data[1]) % (tg::kMaxQuestionBytes + 64);
  const std::string_view text(reinterpret_cast<const char*>(data) + 2, size - 2);
  const std::string shown = tg::cut_question(text, limit);
  FUZZ_CHECK(shown.size() <= limit);
  FUZZ_CHECK(valid_utf8(shown));
  if (!valid_utf8(text)) return 0;
  if (text.size() <= limit) {
    FUZZ_CHECK(shown == text);
    return 0;
  }
  // Cut: the text's beginning, the mark, then an end of the text. The text
  // may hold the mark itself, so some mark in what is shown splits it so.
  static constexpr std::string_view kMark = "\u2026";
  if (limit < kMark.size()) {
    FUZZ_CHECK(text.substr(0, shown.size()) == shown);
    return 0;
  }
  const std::string_view view(shown);
  bool split = false;
  for (size_t mark = view.find(kMark); !split && mark != std::string_view::npos;
       mark = view.find(kMark, mark + 1)) {
    const std::string_view head = view.substr(0, mark);
    const std::string_view tail = view.substr(mark + kMark.size());
    split = text.substr(0, head.size()) == head && text.substr(text.size() - tail.size()) == tail &&
            head.size() + tail.size() < text.size();
  }
  FUZZ_CHECK(split);
  return 0;
}
