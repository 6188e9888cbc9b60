/*
 * Counts how often the web process ends in a row and builds the page shown after such an end. A
 * page commit sets a time mark, and the next end measures its distance from it. The caller carries
 * the count and the reload address into the page builder, which keeps no state. Texts are
 * translated first and escaped second, so a translation cannot add markup.
 */
#include "stopped_page.h"

#include "navigation.h"
#include "translation.h"

namespace tg {
namespace {

// Quotes are replaced too, because results also land inside double-quoted attributes (lang, href).
std::string escape_html(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace

void ProcessEnds::page_committed(Clock::time_point now) {
  // Later commits leave the mark alone, so browsing on does not extend the window.
  if (count_ > 0 && !restarted_) restarted_ = now;
}

int ProcessEnds::ended(Clock::time_point now) {
  // With a commit at 0:05, a second end at 3:05 counts 2, but one at 3:06 counts 1. An end with no
  // commit since the previous one also counts 1.
  const bool in_a_row = count_ > 0 && restarted_ && now - *restarted_ <= kInARow;
  count_ = in_a_row ? count_ + 1 : 1;
  restarted_.reset();
  return count_;
}

std::string reload_address(std::string_view page, std::string_view start, bool safe) {
  std::string_view address = is_asset_origin_uri(page) ? page : start;
  // Cutting first keeps an earlier flag from being doubled; without "?" or "#", npos keeps the
  // whole address.
  address = address.substr(0, address.find_first_of("?#"));
  std::string out(address);
  if (safe) {
    out += '?';
    out += kSafeStartFlag;
  }
  return out;
}

std::string stopped_page(ProcessEnd why, int in_a_row, std::string_view reload) {
  const std::string cause =
      escape_html(why == ProcessEnd::kOutOfMemory ? tr("The dashboard stopped because it ran out of memory.")
                                                  : tr("The dashboard stopped unexpectedly."));
  // From 2 on, the text holds only if the caller built `reload` with `safe` set.
  const std::string next = escape_html(
      in_a_row >= 2
          ? tr("It stopped again. Reload starts it once without reading the active site, so you can "
               "switch to another site or remove this one in the site menu.")
          : tr("Your sites and settings are kept. Reload starts the dashboard again."));
  // TRANSLATORS: the language tag of the page shown when the dashboard stops (de, fr, pt-BR, …).
  const std::string lang = escape_html(tr("en"));
  return "<!DOCTYPE html>\n<html lang=\"" + lang +
         "\">\n<head>\n<meta charset=\"UTF-8\">\n"
         "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src "
         "'unsafe-inline'\">\n"
         "<title>Tallyglass</title>\n"
         "<style>body{font:15px/1.5 system-ui,sans-serif;margin:0;display:flex;min-height:100vh;"
         "align-items:center;justify-content:center;background:#f6f7f9;color:#1f2933}"
         "main{max-width:32em;padding:24px}h1{font-size:20px;margin:0 0 12px}"
         "a{display:inline-block;margin-top:12px;padding:8px 18px;border-radius:6px;background:#2e6f8e;"
         "color:#fff;text-decoration:none}"
         "@media (prefers-color-scheme:dark){body{background:#16191d;color:#e4e7eb}}</style>\n"
         "</head>\n<body>\n<main id=\"tgl-stopped\">\n<h1>" +
         cause + "</h1>\n<p id=\"tgl-stopped-next\">" + next + "</p>\n<a id=\"tgl-stopped-reload\" href=\"" +
         escape_html(reload) + "\">" + escape_html(tr("Reload")) + "</a>\n</main>\n</body>\n</html>\n";
}

}  // namespace tg
