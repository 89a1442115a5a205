/*
 * Checks the fixed font metrics' widths and line heights, and the text layout built on them. It
 * covers wrapping at words, or mid-word when no space fits, limits on line count, truncation at
 * the tail, head or middle, explicit newlines, and the layout's overall size and ascent.
 */
#include "quenbry/ui/Text.h"

#include <gtest/gtest.h>

namespace quenbry::ui {
namespace {

std::vector<std::string> lines(const TextLayout& layout) {
    std::vector<std::string> out;
    for (const auto& line : layout.lines) {
        out.push_back(line.text);
    }
    return out;
}

TEST(FixedFontMetrics, DocumentedAdvancesAndLineHeight) {
    const FixedFontMetrics m;
    // At size 10 a character is 5 points in regular, 5.5 in semibold and 6 in monospaced. Widths
    // count UTF-8 characters, not bytes.
    EXPECT_DOUBLE_EQ(m.width("abcd", Font::system(10)), 20);
    EXPECT_DOUBLE_EQ(m.width("abcd", Font::system(10, FontWeight::semibold)), 22);
    EXPECT_DOUBLE_EQ(m.width("abcd", Font::monospacedSystem(10)), 24);
    EXPECT_DOUBLE_EQ(m.width("\xC3\xA9t\xC3\xA9", Font::system(10)), 15); // "été": three characters
    EXPECT_DOUBLE_EQ(m.lineMetrics(Font::system(10)).lineHeight(), 12);
}

TEST(TextLayout, WrapsTruncatesAndLimitsLines) {
    const FixedFontMetrics m;
    const Font font = Font::system(10); // 5 points a character
    struct Case {
        std::string text;
        TextLayoutOptions options;
        std::vector<std::string> expected;
        bool truncated;
    };
    // At 5 points a character, a 40-point width fits 8 characters, and a maxWidth of 0 means no
    // limit. The truncation marker counts as one character, so "hello w" plus the marker is 8 × 5
    // = 40. Under wordWrap a line limit drops the remaining text without marking the layout
    // truncated.
    const Case cases[] = {
        {"hello world", {0, LineBreak::wordWrap, 0}, {"hello world"}, false},
        {"hello world", {40, LineBreak::wordWrap, 0}, {"hello", "world"}, false},
        {"hello world again", {40, LineBreak::wordWrap, 2}, {"hello", "world"}, false},
        {"hello world again", {60, LineBreak::wordWrap, 0}, {"hello world", "again"}, false},
        {"abcdefghij", {25, LineBreak::wordWrap, 0}, {"abcde", "fghij"}, false},
        {"hello world", {40, LineBreak::truncateTail, 0}, {"hello w\xE2\x80\xA6"}, true},
        {"hello world", {40, LineBreak::truncateHead, 1}, {"\xE2\x80\xA6o world"}, true},
        {"hello world", {40, LineBreak::truncateMiddle, 1}, {"hell\xE2\x80\xA6rld"}, true},
        {"one two three four", {40, LineBreak::truncateTail, 2}, {"one two", "three\xE2\x80\xA6"}, true},
        {"short", {40, LineBreak::truncateTail, 0}, {"short"}, false},
        {"a\nb c", {0, LineBreak::clip, 0}, {"a", "b c"}, false},
    };
    for (const Case& c : cases) {
        const TextLayout layout = layoutText(m, c.text, font, c.options);
        EXPECT_EQ(lines(layout), c.expected) << c.text << " width " << c.options.maxWidth;
        EXPECT_EQ(layout.truncated, c.truncated) << c.text;
        for (const auto& line : layout.lines) {
            // Clipped lines and unlimited widths may run past the width, so only the other cases
            // are checked.
            if (c.options.maxWidth > 0 && c.options.lineBreak != LineBreak::clip) {
                EXPECT_LE(line.width, c.options.maxWidth) << line.text;
            }
        }
    }
}

TEST(TextLayout, SizeIsWidestLineByLineCount) {
    const FixedFontMetrics m;
    const TextLayout layout = layoutText(m, "hello world", Font::system(10), {40, LineBreak::wordWrap, 0});
    // The widest line, "hello", is 25 points wide; two lines of height 12 make 24.
    EXPECT_EQ(layout.size, (Size{25, 24}));
    EXPECT_DOUBLE_EQ(layout.ascent, 8);
}

} // namespace
} // namespace quenbry::ui
