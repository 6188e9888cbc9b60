// When the window's web process ends (a crash, or out of memory): the plain
// page shown in its place, its Reload address, and how many ends came in a
// row. Pure functions; no GTK.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace tg {

enum class ProcessEnd { kCrashed, kOutOfMemory };

// The query flag with which the web app starts once without reading the
// active site, so a site that makes every start end can be switched away
// from or removed.
inline constexpr std::string_view kSafeStartFlag = "tgl-safe-start";

// Ends of the web process in a row: an end within kInARow of the first page
// committed after the previous end counts on from it; any other starts over.
class ProcessEnds {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr Clock::duration kInARow = std::chrono::minutes(3);

  // A page of the app committed.
  void page_committed(Clock::time_point now);
  // The web process ended: how many ends in a row, this one included.
  int ended(Clock::time_point now);

 private:
  int count_ = 0;
  std::optional<Clock::time_point> restarted_;
};

// What Reload opens: `page` when it is a page of the asset origin, else
// `start`; without its query and fragment, and with "?tgl-safe-start" when
// `safe`.
std::string reload_address(std::string_view page, std::string_view start, bool safe);

// The plain page: what happened, that nothing stored is lost, and a Reload
// link to `reload` (a page of the asset origin). No scripts. From the second
// end in a row on, it says that Reload starts without reading the active site.
std::string stopped_page(ProcessEnd why, int in_a_row, std::string_view reload);

}  // namespace tg
