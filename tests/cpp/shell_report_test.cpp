/*
 * Checks the path from a page's save-report request to the answer it gets back. Table-driven
 * suites first pin the pure steps: argument parsing, file naming and shortening a path for
 * display. The SaveReportCommand tests then run those steps together through the command table,
 * with FakePrinter standing in for the real printer. It records the requested file name and
 * returns a prepared result, so a test must set its answer before the call when success matters.
 */
#include <glib.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "commands.h"
#include "report.h"

namespace {

// One row of the parsing table. A braced list of string-keyed pairs in args becomes a JSON object,
// while a bare string or json::array gives the non-object inputs.
struct ArgsCase {
  const char* name;
  nlohmann::json args;
  std::string error;  // empty: accepted
};

class ReportArgs : public ::testing::TestWithParam<ArgsCase> {};

// One body serves both outcomes, and the row's error text picks the branch. Accepted values are
// compared with the raw input, so parsing must hand both strings on unchanged, an empty site
// included.
TEST_P(ReportArgs, AcceptsASiteAndAPeriodKeyOnly) {
  auto parsed = tg::parse_report_args(GetParam().args);
  if (GetParam().error.empty()) {
    // ASSERT stops the test here on a refusal, since the next lines read value(), which needs a
    // successful result.
    ASSERT_TRUE(parsed.ok()) << parsed.error();
    EXPECT_EQ(parsed.value().site, GetParam().args["site"].get<std::string>());
    EXPECT_EQ(parsed.value().period, GetParam().args["period"].get<std::string>());
  } else {
    ASSERT_FALSE(parsed.ok());
    EXPECT_EQ(parsed.error(), GetParam().error);
  }
}

// These messages are compared whole, so any change of wording in the parser has to be made here
// too. kBadPeriod is also what the command test expects as its outcome text.
const char* kNotObject = "invalid args for command `tgl_save_report`: expected an object";
const char* kBadSite = "invalid args `site` for command `tgl_save_report`: expected a site name";
const char* kBadPeriod = "invalid args `period` for command `tgl_save_report`: expected a period key";

// An empty site passes, because naming the file supplies a substitute later, but a site of 513
// characters is refused. Period must be one of the known keys exactly: "30d" passes, while
// "../30d" and the number 30 do not. The closing lambda turns each row's name into a test name, so
// names must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReportArgs,
    ::testing::Values(ArgsCase{"SiteAndPeriod", {{"site", "Northwind Coffee"}, {"period", "30d"}}, ""},
                      ArgsCase{"EveryPeriodKeyCustom", {{"site", "a"}, {"period", "custom"}}, ""},
                      ArgsCase{"LastMonth", {{"site", "a"}, {"period", "lastmonth"}}, ""},
                      ArgsCase{"EmptySiteIsNamedLater", {{"site", ""}, {"period", "7d"}}, ""},
                      ArgsCase{"NotAnObject", "Northwind", kNotObject},
                      ArgsCase{"ArrayArgs", nlohmann::json::array({"a", "30d"}), kNotObject},
                      ArgsCase{"NoSite", {{"period", "30d"}}, kBadSite},
                      ArgsCase{"NumberSite", {{"site", 7}, {"period", "30d"}}, kBadSite},
                      ArgsCase{"SiteTooLong", {{"site", std::string(513, 'a')}, {"period", "30d"}}, kBadSite},
                      ArgsCase{"NoPeriod", {{"site", "a"}}, kBadPeriod},
                      ArgsCase{"UnknownPeriod", {{"site", "a"}, {"period", "365d"}}, kBadPeriod},
                      ArgsCase{"PeriodAsPath", {{"site", "a"}, {"period", "../30d"}}, kBadPeriod},
                      ArgsCase{"PeriodNotAString", {{"site", "a"}, {"period", 30}}, kBadPeriod}),
    [](const auto& info) { return std::string(info.param.name); });

struct NameCase {
  const char* name;
  std::string site;
  std::string period;
  std::string expected;
};

class ReportFileName : public ::testing::TestWithParam<NameCase> {};

TEST_P(ReportFileName, NamesSiteAndPeriodInsideTheFolder) {
  // The braces fill site and then period. Both are strings, so swapping them would still compile
  // and only the expected names would catch it.
  EXPECT_EQ(tg::report_file_name({GetParam().site, GetParam().period}), GetParam().expected);
}

// Letters are lowercased and each run of other characters becomes one dash, with none left at
// either end, so "../../.bashrc" gives "bashrc". If nothing usable remains, "site" is used. The
// site part is cut at 40 characters: 30 a's, a dash and 9 b's fill it exactly. With 39 a's the
// fortieth character would be the dash, so it is dropped and 39 remain.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReportFileName,
    ::testing::Values(
        NameCase{"Label", "Northwind Coffee", "30d", "tallyglass-report-northwind-coffee-30d.pdf"},
        NameCase{"Host", "127.0.0.1", "7d", "tallyglass-report-127-0-0-1-7d.pdf"},
        NameCase{"AddressWithScheme", "https://Shop.Example.org/en/", "thismonth",
                 "tallyglass-report-shop-example-org-en-thismonth.pdf"},
        NameCase{"PathTraversal", "../../.bashrc", "30d", "tallyglass-report-bashrc-30d.pdf"},
        NameCase{"ControlsAndQuotes", "a\n\"b\"\x01/c", "90d", "tallyglass-report-a-b-c-90d.pdf"},
        NameCase{"NonLatinOnly", "\xd0\x9c\xd0\xb0\xd0\xb3\xd0\xb0\xd0\xb7\xd0\xb8\xd0\xbd", "30d",
                 "tallyglass-report-site-30d.pdf"},
        NameCase{"Empty", "", "custom", "tallyglass-report-site-custom.pdf"},
        NameCase{"LongCutAtForty", std::string(30, 'a') + " " + std::string(30, 'b'), "30d",
                 "tallyglass-report-" + std::string(30, 'a') + "-" + std::string(9, 'b') + "-30d.pdf"},
        NameCase{"CutNeverEndsOnADash", std::string(39, 'a') + " b", "30d",
                 "tallyglass-report-" + std::string(39, 'a') + "-30d.pdf"}),
    [](const auto& info) { return std::string(info.param.name); });

struct ShownCase {
  const char* name;
  std::string path;
  std::string home;
  std::string expected;
};

class ReportShownPath : public ::testing::TestWithParam<ShownCase> {};

TEST_P(ReportShownPath, HomeBecomesTilde) {
  EXPECT_EQ(tg::shown_path(GetParam().path, GetParam().home), GetParam().expected);
}

// Home must match up to a path separator: "/home/u" is a textual prefix of "/home/user2" yet
// leaves that path alone. A trailing slash on home makes no difference. A home of "/" or an empty
// one shortens nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReportShownPath,
    ::testing::Values(ShownCase{"InsideHome", "/home/u/Downloads/r.pdf", "/home/u", "~/Downloads/r.pdf"},
                      ShownCase{"HomeWithSlash", "/home/u/Downloads/r.pdf", "/home/u/", "~/Downloads/r.pdf"},
                      ShownCase{"SiblingWithSamePrefix", "/home/user2/Downloads/r.pdf", "/home/u",
                                "/home/user2/Downloads/r.pdf"},
                      ShownCase{"OutsideHome", "/srv/Downloads/r.pdf", "/home/u", "/srv/Downloads/r.pdf"},
                      ShownCase{"RootHome", "/Downloads/r.pdf", "/", "/Downloads/r.pdf"},
                      ShownCase{"NoHome", "/home/u/r.pdf", "", "/home/u/r.pdf"}),
    [](const auto& info) { return std::string(info.param.name); });

// The command through the table, with a printer that records what it is asked.
struct FakePrinter {
  std::vector<std::string> asked;
  // Starts as a failure, so a test that reaches the printer without setting an answer gets "unset"
  // back and not a false success.
  tg::Result<std::string> answer = tg::Result<std::string>::failure("unset");
};

// Builds a fresh table for each call. The callback holds printer by reference, which works because
// the table is gone before the caller's printer is.
tg::Outcome call_save(FakePrinter& printer, const nlohmann::json& args) {
  auto table = tg::make_command_table(std::make_shared<tg::OllamaRuntime>(), [&](const std::string& name) {
    printer.asked.push_back(name);
    return printer.answer;
  });
  const tg::Command* save = table.find("tgl_save_report");
  // A missing command becomes a failed outcome with its own text, so the tests that compare text
  // can tell it from a refusal or a printer error.
  if (!save) return tg::Outcome::failure("no command");
  return (*save)(args);
}

TEST(SaveReportCommand, PrintsUnderTheShellsNameAndAnswersWhereItWent) {
  FakePrinter printer;
  std::string home = g_get_home_dir();
  // The " (1)" makes the written file differ from the requested name. The reply can then match
  // only if it is built from the path the printer returned. Using the real home directory lets the
  // "~" form hold on any account.
  printer.answer = tg::Result<std::string>::success(home + "/Downloads/tallyglass-report-shop-30d (1).pdf");
  tg::Outcome outcome = call_save(printer, {{"site", "Shop"}, {"period", "30d"}});
  ASSERT_TRUE(outcome.ok) << outcome.text;
  EXPECT_EQ(printer.asked, std::vector<std::string>{"tallyglass-report-shop-30d.pdf"});
  // Parsed before comparing, so key order and spacing in the reply don't matter.
  EXPECT_EQ(nlohmann::json::parse(outcome.text),
            (nlohmann::json{{"name", "tallyglass-report-shop-30d (1).pdf"},
                            {"shown", "~/Downloads/tallyglass-report-shop-30d (1).pdf"}}));
}

TEST(SaveReportCommand, APrinterFailureIsThePagesMessage) {
  FakePrinter printer;
  printer.answer = tg::Result<std::string>::failure("the printer wrote no file");
  tg::Outcome outcome = call_save(printer, {{"site", "Shop"}, {"period", "7d"}});
  EXPECT_FALSE(outcome.ok);
  EXPECT_EQ(outcome.text, "the printer wrote no file");
}

// An unknown period has to be refused before the callback runs; the empty asked list proves that
// no print was started.
TEST(SaveReportCommand, RefusedArgumentsPrintNothing) {
  FakePrinter printer;
  tg::Outcome outcome = call_save(printer, {{"site", "Shop"}, {"period", "forever"}});
  EXPECT_FALSE(outcome.ok);
  EXPECT_EQ(outcome.text, kBadPeriod);
  EXPECT_TRUE(printer.asked.empty());
}

// Without the callback argument the command is left out of the table altogether, so lookup gives
// null and not a command that fails when called.
TEST(SaveReportCommand, OfferedOnlyWithAPrinter) {
  auto table = tg::make_command_table(std::make_shared<tg::OllamaRuntime>());
  EXPECT_EQ(table.find("tgl_save_report"), nullptr);
}

}  // namespace
