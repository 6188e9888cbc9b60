// What the window shows when its web process ends, and when ends count as
// coming in a row.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "stopped_page.h"

namespace {

using std::chrono::minutes;
using std::chrono::seconds;
using Clock = tg::ProcessEnds::Clock;

// One event at a time after the start: a committed page, or an end of the
// process with how many in a row it should count.
struct Event {
  Clock::duration at;
  bool end;
  int in_a_row = 0;
};

struct EndsCase {
  const char* name;
  std::vector<Event> events;
};

class ProcessEnds : public ::testing::TestWithParam<EndsCase> {};

TEST_P(ProcessEnds, CountsTheEndsInARow) {
  tg::ProcessEnds ends;
  const Clock::time_point start{};
  for (const Event& e : GetParam().events) {
    if (e.end) {
      EXPECT_EQ(ends.ended(start + e.at), e.in_a_row) << "end at " << e.at.count();
    } else {
      ends.page_committed(start + e.at);
    }
  }
}

constexpr Event page(Clock::duration at) { return {at, false}; }
constexpr Event end(Clock::duration at, int in_a_row) { return {at, true, in_a_row}; }

INSTANTIATE_TEST_SUITE_P(
    Cases, ProcessEnds,
    ::testing::Values(
        EndsCase{"FirstEnd", {page(seconds(0)), end(minutes(50), 1)}},
        // A site that ends every start: each reload ends again soon after.
        EndsCase{"EndsSoonAfterEachReload",
                 {page(seconds(0)), end(seconds(20), 1), page(minutes(5)), end(minutes(5) + seconds(20), 2),
                  page(minutes(6)), end(minutes(6) + seconds(10), 3)}},
        // The wait on the plain page before Reload does not count.
        EndsCase{"LongWaitBeforeReload", {end(seconds(5), 1), page(minutes(40)), end(minutes(41), 2)}},
        EndsCase{"ReloadThatLastedStartsOver",
                 {end(seconds(5), 1), page(seconds(10)), end(seconds(10) + minutes(3) + seconds(1), 1)}},
        EndsCase{"ExactlyTheLimitStillInARow",
                 {end(seconds(5), 1), page(seconds(10)), end(seconds(10) + minutes(3), 2)}},
        // Later pages (a build move) do not move the start of the count.
        EndsCase{"FirstPageAfterTheEndCounts",
                 {end(seconds(5), 1), page(seconds(10)), page(minutes(2)), end(minutes(3) + seconds(20), 1)}},
        // Without a page of the app in between, nothing was started again.
        EndsCase{"NoPageBetween", {end(seconds(5), 1), end(seconds(30), 1)}}),
    [](const auto& info) { return std::string(info.param.name); });

struct ReloadCase {
  const char* name;
  const char* page;
  bool safe;
  const char* reload;
};

class ReloadAddress : public ::testing::TestWithParam<ReloadCase> {};

TEST_P(ReloadAddress, OpensThePageThatShowed) {
  const ReloadCase& c = GetParam();
  EXPECT_EQ(tg::reload_address(c.page, "tallyglass://localhost/v/2.4.27/stable/", c.safe), c.reload);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReloadAddress,
    ::testing::Values(
        ReloadCase{"ThePage", "tallyglass://localhost/v/2.4.19/beta/", false,
                   "tallyglass://localhost/v/2.4.19/beta/"},
        ReloadCase{"QueryAndFragmentDropped", "tallyglass://localhost/index.html?x=1#overview", false,
                   "tallyglass://localhost/index.html"},
        ReloadCase{"SafeStart", "tallyglass://localhost/v/2.4.19/beta/?tgl-safe-start", true,
                   "tallyglass://localhost/v/2.4.19/beta/?tgl-safe-start"},
        // The plain page itself, or anything not of the asset origin, reloads the start page.
        ReloadCase{"NotOurPage", "about:blank", false, "tallyglass://localhost/v/2.4.27/stable/"},
        ReloadCase{"LookAlikeHost", "tallyglass://localhost.evil/", true,
                   "tallyglass://localhost/v/2.4.27/stable/?tgl-safe-start"},
        ReloadCase{"NoPage", "", false, "tallyglass://localhost/v/2.4.27/stable/"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StoppedPage, SaysWhatHappenedAndWhatReloadDoes) {
  const std::string first = tg::stopped_page(tg::ProcessEnd::kCrashed, 1, "tallyglass://localhost/");
  EXPECT_NE(first.find("<h1>The dashboard stopped unexpectedly.</h1>"), std::string::npos);
  EXPECT_NE(
      first.find("Your sites and settings are kept. Reload starts the dashboard again."), std::string::npos);
  EXPECT_NE(first.find("<a id=\"tgl-stopped-reload\" href=\"tallyglass://localhost/\">Reload</a>"),
            std::string::npos);

  const std::string memory = tg::stopped_page(tg::ProcessEnd::kOutOfMemory, 2, "tallyglass://localhost/");
  EXPECT_NE(memory.find("<h1>The dashboard stopped because it ran out of memory.</h1>"), std::string::npos);
  EXPECT_NE(memory.find("It stopped again. Reload starts it once without reading the active site"),
            std::string::npos);
}

TEST(StoppedPage, HasNoScriptAndEscapesTheAddress) {
  const std::string page =
      tg::stopped_page(tg::ProcessEnd::kCrashed, 1, "tallyglass://localhost/\"><script>x()</script>&");
  EXPECT_EQ(page.find("<script"), std::string::npos);
  EXPECT_NE(page.find("href=\"tallyglass://localhost/&quot;&gt;&lt;script&gt;x()&lt;/script&gt;&amp;\""),
            std::string::npos);
  EXPECT_NE(page.find("content=\"default-src 'none'; style-src 'unsafe-inline'\""), std::string::npos);
}

}  // namespace
