/*
 * Feeds text laid out like the tool's model table to tg::parse_model_list and compares the names
 * it returns. The parser drops the first line, takes the first word of each later line that has
 * one, and strips a trailing ":latest". Two smaller tests cover the lossy decoding and Unicode
 * trimming helpers.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text.h"

namespace {

struct ListCase {
  const char* name;
  std::string output;
  std::vector<std::string> models;
};

class ModelList : public ::testing::TestWithParam<ListCase> {};

TEST_P(ModelList, ParsesTheToolOutput) {
  EXPECT_EQ(tg::parse_model_list(GetParam().output), GetParam().models);
}

// Ends in a line feed so that rows can be appended directly. Its wording does not matter to the
// parser, which drops the first line unread.
const char* kHeader = "NAME              ID              SIZE      MODIFIED\n";

// "x:latest:latest" becomes "x" because the suffix is removed repeatedly, while "a:latest-q4"
// keeps its tag because the suffix is not at the end. Repeated names stay, so b, a, b:latest gives
// b, a, b.
INSTANTIATE_TEST_SUITE_P(
    Cases, ModelList,
    ::testing::Values(
        ListCase{"LatestTagRemovedOtherTagsKept",
                 std::string(kHeader) + "llama3.2:latest   a80c4f17acd5    2.0 GB    2 days ago\n"
                                        "qwen2.5:7b        845dbda0ea48    4.7 GB    3 weeks ago\n",
                 {"llama3.2", "qwen2.5:7b"}},
        ListCase{"RepeatedLatestRemoved", std::string(kHeader) + "x:latest:latest 1 2\n", {"x"}},
        ListCase{"LatestOnlyAtTheEnd", std::string(kHeader) + "a:latest-q4 1\n", {"a:latest-q4"}},
        ListCase{"OnlyTheHeader", kHeader, {}}, ListCase{"EmptyOutput", "", {}},
        ListCase{"FirstLineDroppedWhateverItHolds", "mistral:latest 1\nphi3:mini 2\n", {"phi3:mini"}},
        ListCase{"BlankAndSpaceOnlyLinesSkipped", std::string(kHeader) + "\n   \t\nphi3 1\n\n", {"phi3"}},
        ListCase{"CrLfLineEnds", "NAME ID\r\nphi3:latest 1\r\ngemma:2b 2\r\n", {"phi3", "gemma:2b"}},
        ListCase{"NoFinalLineFeed", std::string(kHeader) + "phi3 1\ngemma:2b", {"phi3", "gemma:2b"}},
        ListCase{"UnicodeSpacesSeparateWords",
                 std::string(kHeader) + "\u00a0\u3000llama3\u2003id\nqwen\u202fx\n",
                 {"llama3", "qwen"}},
        ListCase{"NonLatinNamesKept", std::string(kHeader) + "модель:latest 1\n", {"модель"}},
        ListCase{"DuplicatesKeptInOrder", std::string(kHeader) + "b 1\na 2\nb:latest 3\n", {"b", "a", "b"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DecodeLossy, InvalidBytesBecomeReplacementCharacters) {
  // The length 8 counts the single byte 0xff, which can never occur in UTF-8; it turns into the
  // three bytes of U+FFFD.
  EXPECT_EQ(tg::decode_lossy(std::string("ok \xff end", 8)), "ok \xef\xbf\xbd end");
}

TEST(TrimUnicode, RemovesUnicodeSpaceAtBothEnds) {
  EXPECT_EQ(tg::trim_unicode("\u3000 /usr/bin/ollama\n\u00a0"), "/usr/bin/ollama");
  EXPECT_EQ(tg::trim_unicode(" \n\t"), "");
}

}  // namespace
