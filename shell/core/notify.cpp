/*
 * Checks the arguments of the notification and keep-running commands before anything acts on them.
 * Each parser stops at the first bad member and returns its fixed message. Notification texts are
 * cut to their byte limits, while an alert id is either accepted unchanged or refused.
 */
#include "notify.h"

#include "text.h"

namespace tg {
namespace {

constexpr const char* kNotObject = "invalid args for command `tgl_notify`: expected an object";
constexpr const char* kBadTitle = "invalid args `title` for command `tgl_notify`: expected a text";
constexpr const char* kBadBody = "invalid args `body` for command `tgl_notify`: expected a text";
constexpr const char* kBadId = "invalid args `id` for command `tgl_notify`: expected an alert id";
constexpr const char* kBadSwitch = "invalid args `on` for command `tgl_keep_running`: expected true or false";

constexpr size_t kMaxSiteIdChars = 64;
constexpr size_t kMaxMetricChars = 16;
constexpr std::string_view kEllipsis = "…";

bool site_id_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

bool is_day(std::string_view s) {
  // Tests the shape only, not the calendar: "2024-13-45" passes.
  if (s.size() != 10 || s[4] != '-' || s[7] != '-') return false;
  for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
    if (s[i] < '0' || s[i] > '9') return false;
  return true;
}

// The string member `name` of `args`, or nothing.
const std::string* text_member(const nlohmann::json& args, const char* name) {
  // The returned pointer refers into `args` and is valid only while that value lives unchanged.
  auto it = args.find(name);
  return it != args.end() && it->is_string() ? &it->get_ref<const std::string&>() : nullptr;
}

}  // namespace

// Splits at the first three colons and checks each piece in turn. In
// "site-1:drop:visitors:2024-05-01" the site is 6 characters, the kind must be one of three words,
// the metric is 8 lowercase letters and the rest must be a day.
bool is_alert_id(std::string_view id) {
  size_t a = id.find(':');
  if (a == std::string_view::npos || a == 0 || a > kMaxSiteIdChars) return false;
  for (char c : id.substr(0, a))
    if (!site_id_char(c)) return false;
  std::string_view rest = id.substr(a + 1);
  size_t b = rest.find(':');
  if (b == std::string_view::npos) return false;
  std::string_view kind = rest.substr(0, b);
  if (kind != "stopped" && kind != "drop" && kind != "spike") return false;
  rest = rest.substr(b + 1);
  size_t c = rest.find(':');
  if (c == std::string_view::npos || c == 0 || c > kMaxMetricChars) return false;
  for (char ch : rest.substr(0, c))
    if (ch < 'a' || ch > 'z') return false;
  return is_day(rest.substr(c + 1));
}

std::string cut_text(std::string_view text, size_t limit) {
  std::string valid = decode_lossy(text);
  if (valid.size() <= limit) return valid;
  // Without this check the unsigned subtraction below would wrap around.
  if (limit < kEllipsis.size()) return {};
  // The ellipsis takes 3 bytes in UTF-8, so a limit of 10 leaves 7. If byte 7 continues a
  // character begun at byte 6, the cut moves back to 6 and the result has 9 bytes.
  size_t end = limit - kEllipsis.size();
  // Back to the start of a character.
  while (end > 0 && (static_cast<unsigned char>(valid[end]) & 0xC0) == 0x80) --end;
  return valid.substr(0, end) + std::string(kEllipsis);
}

// Escapes in one pass, so the "&" of an inserted entity is not escaped again. Quotes stay as they
// are, which suits element text but not attribute values.
std::string markup_escaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

Result<NotifyRequest> parse_notify_args(const nlohmann::json& args) {
  if (!args.is_object()) return Result<NotifyRequest>::failure(kNotObject);
  const std::string* title = text_member(args, "title");
  if (!title || title->empty()) return Result<NotifyRequest>::failure(kBadTitle);
  const std::string* body = text_member(args, "body");
  if (!body) return Result<NotifyRequest>::failure(kBadBody);
  const std::string* id = text_member(args, "id");
  // An empty id is accepted, but a missing one is refused.
  if (!id || (!id->empty() && !is_alert_id(*id))) return Result<NotifyRequest>::failure(kBadId);
  return Result<NotifyRequest>::success(
      {*id, cut_text(*title, kMaxNotifyTitleBytes), cut_text(*body, kMaxNotifyBodyBytes)});
}

Result<bool> parse_keep_running_args(const nlohmann::json& args) {
  auto on = args.is_object() ? args.find("on") : args.end();
  // Only a JSON boolean counts; 1 and "true" are refused.
  if (!args.is_object() || on == args.end() || !on->is_boolean()) return Result<bool>::failure(kBadSwitch);
  return Result<bool>::success(on->get<bool>());
}

}  // namespace tg
