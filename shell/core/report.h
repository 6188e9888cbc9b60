// Saving the page's report as a PDF in the Downloads folder: the check of
// what the page asks for, the file's name and how the page is told where it went.
#pragma once

#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "result.h"

namespace tg {

// What the page names: the site (its label) and the period key.
struct ReportRequest {
  std::string site;
  std::string period;
};

inline constexpr size_t kMaxReportSiteChars = 512;
inline constexpr size_t kMaxReportSlugChars = 40;

// Checks the arguments of tgl_save_report: an object with `site`, a string of
// at most kMaxReportSiteChars bytes, and `period`, one of the period keys.
Result<ReportRequest> parse_report_args(const nlohmann::json& args);

// The part of a file name that names a site or a period: ASCII letters made
// lower case, digits, and single dashes for every run of anything else (a
// leading scheme such as "https://" dropped), at most kMaxReportSlugChars;
// `fallback` when nothing is left.
std::string file_slug(const std::string& text, const std::string& fallback);

// "tallyglass-report-<site>-<period>.pdf".
std::string report_file_name(const ReportRequest& request);

// A path as the user reads it: inside `home` it starts with "~/".
std::string shown_path(const std::string& path, const std::string& home);

// Prints the page on screen to a new file of the given name in the Downloads
// folder (never over an existing file); the path it wrote, or why it could not.
using ReportPrinter = std::function<Result<std::string>(const std::string& file_name)>;

}  // namespace tg
