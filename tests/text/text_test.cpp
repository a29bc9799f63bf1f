// The text formats that the host layer and the tools share.
#include <gtest/gtest.h>
#include <host/text.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace {

struct QuoteCase {
    const char* name;
    std::string text;
    std::string quoted;
};

void PrintTo(const QuoteCase& c, std::ostream* os) {
    *os << c.name;
}

const QuoteCase kQuotes[] = {
        {"Empty", "", R"("")"},
        {"Plain", "a b~", R"("a b~")"},
        {"QuoteAndBackslash", "a\"b\\c", R"("a\"b\\c")"},
        {"NamedControls", "\n\t\r", R"("\n\t\r")"},
        // Three digits each, so that a digit after them stays a digit.
        {"OtherControls", std::string("\x01\x1f", 2) + "7", R"("\001\0377")"},
        {"Nul", std::string(1, '\0'), R"("\000")"},
        {"DeleteAndHighBytes", "\x7f\x80\xff", R"("\177\200\377")"},
};

class Quote : public ::testing::TestWithParam<QuoteCase> {};

TEST_P(Quote, AsACStringLiteral) {
    EXPECT_EQ(host::text::quoteString(GetParam().text), GetParam().quoted);
}

INSTANTIATE_TEST_SUITE_P(Text, Quote, ::testing::ValuesIn(kQuotes),
                         [](const ::testing::TestParamInfo<QuoteCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(Text, ListsOfEachElementType) {
    EXPECT_EQ(host::text::formatList(std::vector<int32_t>{}), "[]");
    EXPECT_EQ(host::text::formatList(std::vector<int32_t>{1, -2, INT32_MIN}),
              "[1, -2, -2147483648]");
    EXPECT_EQ(host::text::formatList(std::vector<int64_t>{INT64_MAX}), "[9223372036854775807]");
    // Bytes as numbers, not characters.
    EXPECT_EQ(host::text::formatList(std::vector<uint8_t>{0, 65, 255}), "[0, 65, 255]");
}

TEST(Text, CallableLineWithAndWithoutArguments) {
    EXPECT_EQ(host::text::formatCallable("ao:3", "0 42 \"x\""), "cb ao:3 0 42 \"x\"");
    EXPECT_EQ(host::text::formatCallable("motion", ""), "cb motion");
}

TEST(Text, BriefLine) {
    EXPECT_EQ(host::text::formatBrief(4, "vok_zantu-ao", "text"), "I/vok_zantu-ao: text");
    EXPECT_EQ(host::text::formatBrief(99, "t", ""), "?/t: ");
}

}  // namespace
