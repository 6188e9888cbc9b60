/*
 * Checks the path of a desktop notification from a page's JSON arguments to the hook that shows
 * it. Table-driven cases cover the alert id and the argument parser, and plain tests cover
 * cutting, byte repair and markup escaping. The last tests run the commands through a command
 * table with recording hooks, so they see both what reaches the desktop and what the page is
 * answered.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "commands.h"
#include "notify.h"

namespace {

struct IdCase {
  // Becomes part of the GoogleTest test name, so it must be unique in its table and hold only
  // letters, digits and underscores.
  const char* name;
  const char* id;
  bool accepted;
};

class AlertIds : public ::testing::TestWithParam<IdCase> {};

// An id has four parts split by colons: site, kind, metric and day. The accepted cases use the
// kinds stopped, drop and spike; mover and shift fail although their shape is the same.
TEST_P(AlertIds, OnlyTheShapeOfANotifyingAlert) {
  EXPECT_EQ(tg::is_alert_id(GetParam().id), GetParam().accepted);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AlertIds,
    ::testing::Values(
        IdCase{"Stopped", "demo:stopped:pageviews:2025-03-14", true},
        IdCase{"UuidSite", "0b6f3c1e-8d2a-4c1b-9f3e-2a7d5e6f8a90:drop:pageviews:2027-01-12", true},
        IdCase{"Spike", "my_site:spike:pageviews:2027-01-12", true},
        IdCase{"MoverDoesNotNotify", "demo:mover:page:2027-01-12", false},
        IdCase{"ShiftDoesNotNotify", "demo:shift:pageviews:2027-01-12", false},
        IdCase{"EmptySite", ":drop:pageviews:2027-01-12", false},
        IdCase{"SiteWithMarkup", "<b>:drop:pageviews:2027-01-12", false},
        IdCase{"SiteTooLong",
               "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa:drop:pageviews:2027-01-12",
               false},
        IdCase{"UpperCaseMetric", "demo:drop:Pageviews:2027-01-12", false},
        IdCase{"NoMetric", "demo:drop::2027-01-12", false},
        IdCase{"DayNotADay", "demo:drop:pageviews:2027-1-12", false},
        IdCase{"TrailingPart", "demo:drop:pageviews:2027-01-12:x", false}, IdCase{"Nothing", "", false}),
    [](const auto& info) { return std::string(info.param.name); });

struct ArgsCase {
  const char* name;
  nlohmann::json args;
  std::string error;  // empty: accepted
};

// The table's cases run under the suite name Cases/NotifyArgs, so the plain tests named NotifyArgs
// below form a separate suite and take no parameter.
class NotifyArgs : public ::testing::TestWithParam<ArgsCase> {};

TEST_P(NotifyArgs, TitleBodyAndAnAlertIdOrNone) {
  auto parsed = tg::parse_notify_args(GetParam().args);
  if (GetParam().error.empty()) {
    ASSERT_TRUE(parsed.ok()) << parsed.error();
    // An accepted case must carry a text id, even an empty one: reading a missing key from a const
    // JSON object is undefined.
    EXPECT_EQ(parsed.value().alert_id, GetParam().args["id"].get<std::string>());
  } else {
    ASSERT_FALSE(parsed.ok());
    EXPECT_EQ(parsed.error(), GetParam().error);
  }
}

const char* kBadTitle = "invalid args `title` for command `tgl_notify`: expected a text";
const char* kBadId = "invalid args `id` for command `tgl_notify`: expected an alert id";

INSTANTIATE_TEST_SUITE_P(
    Cases, NotifyArgs,
    ::testing::Values(
        ArgsCase{
            "OneAlert", {{"id", "demo:stopped:pageviews:2025-03-14"}, {"title", "Demo"}, {"body", "b"}}, ""},
        ArgsCase{"GroupOpensTheList", {{"id", ""}, {"title", "Alerts on 5 sites"}, {"body", ""}}, ""},
        ArgsCase{"NotAnObject", nlohmann::json::array({"t"}),
                 "invalid args for command `tgl_notify`: expected an object"},
        ArgsCase{"NoTitle", {{"id", ""}, {"body", "b"}}, kBadTitle},
        ArgsCase{"EmptyTitle", {{"id", ""}, {"title", ""}, {"body", "b"}}, kBadTitle},
        ArgsCase{"TitleNotText", {{"id", ""}, {"title", 5}, {"body", "b"}}, kBadTitle},
        ArgsCase{"NoBody",
                 {{"id", ""}, {"title", "t"}},
                 "invalid args `body` for command `tgl_notify`: expected a text"},
        ArgsCase{"NoId", {{"title", "t"}, {"body", "b"}}, kBadId},
        ArgsCase{"IdOfAMover", {{"id", "demo:mover:page:2027-01-12"}, {"title", "t"}, {"body", "b"}}, kBadId},
        ArgsCase{"IdWithAPath",
                 {{"id", "../x:drop:pageviews:2027-01-12"}, {"title", "t"}, {"body", "b"}},
                 kBadId}),
    [](const auto& info) { return std::string(info.param.name); });

// The limits count bytes, and the ellipsis takes three of them. The title keeps 197 letters, 200
// bytes in all. The body keeps 498 two-byte characters, 996 + 3 = 999 bytes; one more would make
// 1,001.
TEST(NotifyArgs, LongTextsAreCutAtACharacterWithAnEllipsis) {
  std::string title(300, 'x');
  std::string body;
  for (int i = 0; i < 600; ++i) body += "é";  // 1,200 bytes
  auto parsed = tg::parse_notify_args({{"id", ""}, {"title", title}, {"body", body}});
  ASSERT_TRUE(parsed.ok());
  EXPECT_EQ(parsed.value().title, std::string(197, 'x') + "…");
  std::string cut;
  for (int i = 0; i < 498; ++i) cut += "é";
  EXPECT_EQ(parsed.value().body, cut + "…");
  EXPECT_LE(parsed.value().body.size(), tg::kMaxNotifyBodyBytes);
}

TEST(NotifyArgs, InvalidBytesBecomeReplacementCharacters) {
  // The literal is split because a hex escape takes every hex digit after it: written together,
  // the b would join the escape. The expected text below is split for the same reason.
  auto parsed = tg::parse_notify_args({{"id", ""}, {"title", "Shop"}, {"body", std::string("a\xff") + "b"}});
  ASSERT_TRUE(parsed.ok());
  EXPECT_EQ(parsed.value().body,
            "a\xEF\xBF\xBD"
            "b");
}

// The ampersands of the new entities are not escaped again, and the apostrophe stays as it is.
TEST(NotifyMarkup, EntitiesForWhatMarkupWouldRead) {
  EXPECT_EQ(tg::markup_escaped("<b>Tom & Jerry's</b>"), "&lt;b&gt;Tom &amp; Jerry's&lt;/b&gt;");
}

TEST(KeepRunningArgs, OnlyABoolean) {
  EXPECT_TRUE(tg::parse_keep_running_args({{"on", true}}).value());
  EXPECT_FALSE(tg::parse_keep_running_args({{"on", false}}).value());
  // Unlike tgl_notify, a value that is not an object gets the same message as a bad field. The
  // last value uses parentheses to stay a bare boolean, since braces can make it an array.
  for (const nlohmann::json& bad : {nlohmann::json{{"on", "true"}}, nlohmann::json{{"on", 1}},
                                    nlohmann::json::object(), nlohmann::json(true)}) {
    auto parsed = tg::parse_keep_running_args(bad);
    ASSERT_FALSE(parsed.ok()) << bad.dump();
    EXPECT_EQ(parsed.error(), "invalid args `on` for command `tgl_keep_running`: expected true or false");
  }
}

TEST(DesktopCommands, NotifyHandsOnWhatPassedAndAnswersItsFailure) {
  std::vector<tg::NotifyRequest> shown;
  std::vector<bool> switched;
  tg::Result<tg::Unit> answer = tg::Result<tg::Unit>::success({});
  // The hooks hold references to the locals above, so a later assignment to answer changes what
  // the next notification returns.
  tg::DesktopHooks hooks{[&](const tg::NotifyRequest& r) {
                           shown.push_back(r);
                           return answer;
                         },
                         [&](bool on) { switched.push_back(on); }};
  auto table = tg::make_command_table(std::make_shared<tg::OllamaRuntime>(), nullptr, hooks);
  const tg::Command* notify = table.find("tgl_notify");
  const tg::Command* keep = table.find("tgl_keep_running");
  // Both pointers are dereferenced below, so a missing command must end the test here.
  ASSERT_TRUE(notify && keep);

  tg::Outcome ok = (*notify)({{"id", "demo:drop:pageviews:2025-03-14"},
                              {"title", "Demo: pageviews dropped"},
                              {"body", "Pageviews 7 on Fri 14 Mar, usually about 70"}});
  EXPECT_TRUE(ok.ok);
  // Success has no value to hand back, so the page gets the JSON text null.
  EXPECT_EQ(ok.text, "null");
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].title, "Demo: pageviews dropped");
  EXPECT_EQ(shown[0].body, "Pageviews 7 on Fri 14 Mar, usually about 70");

  // A bad id is refused before the hook runs, so the count of shown requests stays at one.
  EXPECT_EQ((*notify)({{"id", "x"}, {"title", "t"}, {"body", "b"}}).text, kBadId);
  EXPECT_EQ(shown.size(), 1u);

  answer = tg::Result<tg::Unit>::failure("no notification service on the session bus");
  // The empty id is valid, so this call reaches the hook and its failure text comes back
  // unchanged.
  tg::Outcome failed = (*notify)({{"id", ""}, {"title", "t"}, {"body", "b"}});
  EXPECT_FALSE(failed.ok);
  EXPECT_EQ(failed.text, "no notification service on the session bus");

  EXPECT_TRUE((*keep)({{"on", true}}).ok);
  EXPECT_FALSE((*keep)({{"on", "yes"}}).ok);
  // One entry shows that the refused "yes" never reached the hook.
  EXPECT_EQ(switched, std::vector<bool>{true});
}

// Without hooks the two commands are absent from the table, rather than present and failing when
// called.
TEST(DesktopCommands, OfferedOnlyWithTheDesktopsHooks) {
  auto table = tg::make_command_table(std::make_shared<tg::OllamaRuntime>());
  EXPECT_EQ(table.find("tgl_notify"), nullptr);
  EXPECT_EQ(table.find("tgl_keep_running"), nullptr);
}

}  // namespace
