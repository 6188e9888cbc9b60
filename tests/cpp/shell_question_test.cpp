// The page's alert() and confirm() texts as their dialog shows them.
#include <glib.h>
#include <gtest/gtest.h>

#include <string>

#include "text.h"

namespace {

struct CutCase {
  const char* name;
  std::string text;
  size_t limit;
  std::string shown;
};

class QuestionCut : public ::testing::TestWithParam<CutCase> {};

TEST_P(QuestionCut, KeepsTheLimitAndWholeCharacters) {
  const CutCase& c = GetParam();
  const std::string shown = tg::cut_question(c.text, c.limit);
  EXPECT_EQ(shown, c.shown);
  EXPECT_LE(shown.size(), c.limit);
  EXPECT_TRUE(g_utf8_validate_len(shown.data(), shown.size(), nullptr));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, QuestionCut,
    ::testing::Values(
        CutCase{"ShortTextAsItIs", "Remove this site from the app?", 64, "Remove this site from the app?"},
        CutCase{"ExactlyTheLimitAsItIs", "0123456789abcdef", 16, "0123456789abcdef"},
        CutCase{"EmptyText", "", 16, ""},
        // 13 bytes for the text around the 3-byte mark: 10 of the beginning, 3 of the end.
        CutCase{"OneByteOverKeepsBothEnds", "0123456789abcdefg", 16, "0123456789\u2026efg"},
        CutCase{"LongTextKeepsBothEnds", std::string(100000, 'a') + "Add them?", 24,
                std::string(16, 'a') + "\u2026them?"},
        // The end's window holds a line start: it shows that whole line.
        CutCase{"EndStartsOnALine", "Sites offered:\n" + std::string(5000, 'x') + "\nAdd?", 40,
                "Sites offered:\n" + std::string(18, 'x') + "\u2026Add?"},
        // A line feed that ends the text starts no line.
        CutCase{"LineFeedAtTheVeryEndKept", std::string(60, 'y') + "Add?\n", 24,
                std::string(16, 'y') + "\u2026Add?\n"},
        // "é" is two bytes, "€" three, "😀" four: a cut never splits one.
        CutCase{"TwoByteCharactersNotSplit", "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9",
                12, "\u00e9\u00e9\u00e9\u2026\u00e9"},
        CutCase{"FourByteCharactersNotSplit", "\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600", 16,
                "\U0001F600\U0001F600\U0001F600\u2026"},
        CutCase{"ThreeByteCharactersNotSplit", "\u20ac\u20ac\u20ac\u20ac\u20ac\u20ac\u20ac\u20ac", 14,
                "\u20ac\u20ac\u20ac\u2026"},
        // Invalid bytes show as U+FFFD, which is longer than the byte it replaces.
        CutCase{"InvalidBytesReplaced", "ok \xff?", 16, "ok \uFFFD?"},
        CutCase{"ReplacementGrowingPastTheLimitIsCut", "\xff\xff\xff\xff\xff\xff", 12,
                "\uFFFD\uFFFD\uFFFD\u2026"},
        CutCase{"TruncatedSequenceAtTheEndOfAWindow", std::string(14, 'a') + "\xe2\x82\xac" + "b", 16,
                std::string(12, 'a') + "\u2026b"},
        CutCase{"LimitTooSmallForBothEnds", "abcdefgh", 4, "a\u2026"},
        CutCase{"LimitTooSmallForTheMark", "abcdefgh", 2, "ab"}, CutCase{"NoRoomAtAll", "abc", 0, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(QuestionCut, TheDefaultLimitIsAFewKilobytes) {
  const std::string huge = std::string(3400000, 'L') + "\nAdd these sites?";
  const std::string shown = tg::cut_question(huge);
  EXPECT_EQ(shown.size(), tg::kMaxQuestionBytes);
  EXPECT_EQ(shown.substr(0, 4), "LLLL");
  EXPECT_EQ(shown.substr(shown.size() - 19), "\u2026Add these sites?");
}

}  // namespace
