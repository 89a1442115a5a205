/*
 * Unit tests for AttributedString's run bookkeeping and for the utf8 helpers. Appending merges
 * neighbouring runs with equal attributes and drops empty ones. modifyAttributes splits runs at a
 * range's ends and merges them again once the whole string carries the same change. Paragraph
 * ranges keep their own terminators, and ill-formed input is replaced so the stored text stays
 * valid UTF-8.
 */
#include "quenbry/text/AttributedString.h"
#include "quenbry/text/Utf8.h"

#include <gtest/gtest.h>

namespace quenbry::text {
namespace {

TextAttributes underlined() {
    TextAttributes a;
    a.underlineStyle = 1;
    return a;
}

TEST(AttributedString, MergesEqualNeighboursAndDropsEmptyRuns) {
    AttributedString s;
    // The empty underlined append adds no run, so "ab" and "c" merge into one 3-byte plain run,
    // and "d" starts the second run at offset 3.
    s.append("ab", {});
    s.append("", underlined());
    s.append("c", {});
    s.append("d", underlined());
    ASSERT_EQ(s.runs().size(), 2u);
    EXPECT_EQ(s.runs()[0].length, 3u);
    EXPECT_EQ(s.runs()[1].start, 3u);
}

TEST(AttributedString, ModifiesARangeSplittingRuns) {
    AttributedString s("abcdef", {});
    s.modifyAttributes({2, 2}, [](TextAttributes& a) { a.strikethroughStyle = 1; });
    ASSERT_EQ(s.runs().size(), 3u);
    EXPECT_EQ(s.runs()[1].start, 2u);
    EXPECT_EQ(s.runs()[1].length, 2u);
    EXPECT_EQ(s.attributesAt(3).strikethroughStyle, 1);
    EXPECT_EQ(s.attributesAt(4).strikethroughStyle, 0);
    s.modifyAttributes([](TextAttributes& a) { a.strikethroughStyle = 1; });
    EXPECT_EQ(s.runs().size(), 1u);
    EXPECT_EQ(s.substring({1, 3}).string(), "bcd");
}

TEST(AttributedString, ParagraphRangesIncludeTheirTerminators) {
    const AttributedString s("a\nb\r\nc\rd\xE2\x80\xA9" "e\n", {});
    std::vector<std::string> parts;
    for (const auto& r : s.paragraphRanges()) {
        parts.push_back(s.string().substr(r.start, r.length));
    }
    EXPECT_EQ(parts, (std::vector<std::string>{"a\n", "b\r\n", "c\r", "d\xE2\x80\xA9", "e\n"}));
}

TEST(AttributedString, KeepsTextWellFormedAndCountsUtf16) {
    AttributedString s;
    // The stray 0xFF byte becomes U+FFFD and the emoji counts as a surrogate pair, so the UTF-16
    // length is 1 + 1 + 2 = 4.
    s.append("x\xFF", {});
    s.append("\xF0\x9F\x98\x80", {});
    EXPECT_EQ(s.string(), "x\xEF\xBF\xBD\xF0\x9F\x98\x80");
    EXPECT_EQ(s.utf16Length(), 4u);
}

TEST(Utf8, PrefixStopsAtABoundary) {
    // A 3-byte limit falls inside the two-byte é, so the prefix stops after "ab" instead of
    // splitting the character.
    EXPECT_EQ(utf8::prefix("ab\xC3\xA9", 3), "ab");
    EXPECT_EQ(utf8::prefix("ab\xC3\xA9", 4), "ab\xC3\xA9");
    EXPECT_EQ(utf8::decodeBefore("a\xE6\x97\xA5", 4), U'\u65E5');
}

} // namespace
} // namespace quenbry::text
