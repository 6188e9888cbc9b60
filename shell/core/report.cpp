/*
 * Turns the page's report request into a file name and shortens a path for display. Arguments are
 * checked first, and the site and period then pass through the same slug rules.
 */
#include "report.h"

#include <array>
#include <string_view>

namespace tg {
namespace {

constexpr std::array<std::string_view, 6> kPeriods = {"7d", "30d", "90d", "thismonth", "lastmonth", "custom"};

}  // namespace

Result<ReportRequest> parse_report_args(const nlohmann::json& args) {
  if (!args.is_object())
    return Result<ReportRequest>::failure("invalid args for command `tgl_save_report`: expected an object");
  auto site = args.find("site");
  // The type is tested before get_ref, which throws on a mismatch. An empty site passes, and
  // file_slug later replaces it with its fallback.
  if (site == args.end() || !site->is_string() ||
      site->get_ref<const std::string&>().size() > kMaxReportSiteChars) {
    return Result<ReportRequest>::failure(
        "invalid args `site` for command `tgl_save_report`: expected a site name");
  }
  auto period = args.find("period");
  bool known = false;
  if (period != args.end() && period->is_string()) {
    for (auto key : kPeriods) known = known || period->get_ref<const std::string&>() == key;
  }
  if (!known)
    return Result<ReportRequest>::failure(
        "invalid args `period` for command `tgl_save_report`: expected a period key");
  return Result<ReportRequest>::success({site->get<std::string>(), period->get<std::string>()});
}

std::string file_slug(const std::string& text, const std::string& fallback) {
  std::string_view rest(text);
  // A site given by its address is named by its host and path.
  size_t scheme = rest.find("://");
  if (scheme != std::string_view::npos && scheme > 0 && scheme < 16) rest.remove_prefix(scheme + 3);
  std::string slug;
  bool dash = false;
  for (char c : rest) {
    unsigned char u = static_cast<unsigned char>(c);
    bool keep = (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9');
    if (u >= 'A' && u <= 'Z') {
      c = static_cast<char>(u - 'A' + 'a');
      keep = true;
    }
    if (!keep) {
      // The dash is only noted here and written once a kept character follows, so a slug never
      // starts or ends with one: "My  Site!" gives "my-site".
      dash = !slug.empty();
      continue;
    }
    // A pending dash counts with its character: at length 39 that makes 41, over 40, so neither is
    // added.
    if (slug.size() + (dash ? 2 : 1) > kMaxReportSlugChars) break;
    if (dash) slug += '-';
    dash = false;
    slug += c;
  }
  return slug.empty() ? fallback : slug;
}

std::string report_file_name(const ReportRequest& request) {
  return "tallyglass-report-" + file_slug(request.site, "site") + "-" + file_slug(request.period, "period") +
         ".pdf";
}

std::string shown_path(const std::string& path, const std::string& home) {
  std::string base = home;
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  // With home "/home/u", both "/home/u" and "/home/u/" come back unchanged; the length check also
  // keeps the index below in range.
  if (base.empty() || base == "/" || path.size() <= base.size() + 1) return path;
  // The slash test keeps "/home/u2/x" from passing as inside "/home/u".
  if (path.compare(0, base.size(), base) != 0 || path[base.size()] != '/') return path;
  return "~" + path.substr(base.size());
}

}  // namespace tg
