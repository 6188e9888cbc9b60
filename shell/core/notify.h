// Desktop notifications the page asks for (tgl_notify) and whether the
// program keeps running with its window closed (tgl_keep_running): the
// checks of what the page sends, free of GTK and D-Bus.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "result.h"

namespace tg {

// What a notification says and which alert a click on it opens; an empty
// alert id opens the list of alerts (a notification for several sites).
struct NotifyRequest {
  std::string alert_id;
  std::string title;
  std::string body;
};

// Desktops show a line or two of the title and a few of the body; the rest
// of a longer text is cut here, so the page cannot hand the notification
// service a megabyte.
inline constexpr size_t kMaxNotifyTitleBytes = 200;
inline constexpr size_t kMaxNotifyBodyBytes = 1000;

// "<site id>:<kind>:<metric>:<YYYY-MM-DD>" as the page names its alerts: a
// site id of letters, digits, "-" and "_" (at most 64), a kind that notifies
// (stopped, drop, spike), a metric of lower-case letters (at most 16).
bool is_alert_id(std::string_view id);

// Checks tgl_notify's arguments: an object with `title` (a non-empty string),
// `body` (a string) and `id` (an alert id, or empty). Both texts come back as
// valid UTF-8 cut to their limits with "…".
Result<NotifyRequest> parse_notify_args(const nlohmann::json& args);

// Checks tgl_keep_running's arguments: an object with `on`, a boolean.
Result<bool> parse_keep_running_args(const nlohmann::json& args);

// Valid UTF-8 of at most `limit` bytes: the beginning of `text` and "…"
// when it was longer, no character split.
std::string cut_text(std::string_view text, size_t limit);

// The body as a notification service that reads markup must be sent it:
// &, < and > written as entities.
std::string markup_escaped(std::string_view text);

// Shows the notification; why it could not, when it could not.
using Notifier = std::function<Result<Unit>(const NotifyRequest&)>;
// Tells the window whether closing it keeps the program running.
using KeepRunningSwitch = std::function<void(bool)>;

}  // namespace tg
