/*
 * Table tests for the builder's line classifiers: list markers, ATX headings, fence openings and
 * closings, and heading point sizes. Each case gives one line and its expected result, with 0 or
 * "-" meaning no match, and the failure message names the offending line. List markers are checked
 * under both engine and addon options; in these cases the two differ only on ordered numbers
 * written with non-ASCII digits, which only the engine accepts.
 */
#include "MarkdownAttributedBuilder.h"

#include <gtest/gtest.h>

namespace quenbry::textinsertion {
namespace {

using B = MarkdownAttributedBuilder;

// Formats a marker result as "type:content", or "-" when the line is not a list item, so the
// results under both option sets compare as plain strings.
std::string describeList(const std::optional<std::pair<std::string, std::string>>& m) {
    return m ? m->first + ":" + m->second : "-";
}

TEST(MarkdownBlockSyntax, ListMarkers) {
    struct Case {
        const char* line;
        const char* engine;
        const char* addon;
    };
    // At most three spaces may come before the marker. Four spaces, a leading tab, no white space
    // after the marker, or an empty item all fail to match. Trailing white space and a trailing
    // carriage return are trimmed from the content.
    const Case cases[] = {
        {"* item", "ul:item", "ul:item"},
        {"- item", "ul:item", "ul:item"},
        {"+\titem  ", "ul:item", "ul:item"},
        {"   - three spaces", "ul:three spaces", "ul:three spaces"},
        {"    - four spaces", "-", "-"},
        {"\t- tab is not indentation", "-", "-"},
        {"*item", "-", "-"},
        {"**bold** text", "-", "-"},
        {"- ", "-", "-"},
        {"-    ", "-", "-"},
        {"1. one", "ol:one", "ol:one"},
        {"1) one", "ol:one", "ol:one"},
        {"42.  answer\r", "ol:answer", "ol:answer"},
        {"1.item", "-", "-"},
        {"1.", "-", "-"},
        {"a. letter", "-", "-"},
        {"\xEF\xBC\x91. full-width one", "ol:full-width one", "-"},
        {"\xD9\xA3) arabic-indic three", "ol:arabic-indic three", "-"},
        {"\xC2\xBD. half", "ol:half", "-"},
        {"", "-", "-"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(describeList(B::listMarker(c.line, MarkdownBuildOptions::engine())), c.engine) << c.line;
        EXPECT_EQ(describeList(B::listMarker(c.line, MarkdownBuildOptions::addon())), c.addon) << c.line;
    }
}

TEST(MarkdownBlockSyntax, Headings) {
    struct Case {
        const char* line;
        int level;
        const char* content;
    };
    // Levels run from 1 to 6 and need a space or tab after the hashes plus some content. A closing
    // "##" stays part of the content, while indentation of up to three spaces, trailing white
    // space and a CR are removed.
    const Case cases[] = {
        {"# Title", 1, "Title"},       {"###### six", 6, "six"},     {"####### seven", 0, ""},
        {"#x", 0, ""},                 {"## x ##", 2, "x ##"},       {"   ### indented", 3, "indented"},
        {"    # four", 0, ""},         {"#\ttab", 1, "tab"},         {"# ", 0, ""},
        {"#  spaced  \r", 1, "spaced"}, {"#", 0, ""},                {"# *em*", 1, "*em*"},
    };
    for (const auto& c : cases) {
        const auto h = B::headingComponents(c.line);
        EXPECT_EQ(h ? h->first : 0, c.level) << c.line;
        EXPECT_EQ(h ? h->second : "", c.content) << c.line;
    }
}

TEST(MarkdownBlockSyntax, FenceOpenings) {
    struct Case {
        const char* line;
        int length;
        char ch;
    };
    // An opening needs at least three backticks or tildes with at most three spaces before them. A
    // backtick fence rejects a backtick in its info string, while a tilde fence accepts one.
    const Case cases[] = {
        {"```", 3, '`'},     {"````swift", 4, '`'}, {"~~~ x `y`", 3, '~'}, {"``` a`b", 0, 0},
        {"``", 0, 0},        {"   ```", 3, '`'},    {"    ```", 0, 0},     {"```\r", 3, '`'},
        {"text ```", 0, 0},  {"", 0, 0},
    };
    for (const auto& c : cases) {
        const auto f = B::fenceOpening(c.line);
        EXPECT_EQ(f ? f->first : 0, c.length) << c.line;
        EXPECT_EQ(f ? f->second : 0, c.ch) << c.line;
    }
}

TEST(MarkdownBlockSyntax, FenceClosings) {
    struct Case {
        const char* line;
        int length;
        char ch;
        bool closes;
    };
    // A closing must use the opening's character, be at least the opening's length, and be
    // followed by nothing but white space or a CR. So "~~~" cannot close a backtick fence, and
    // "````" falls short of a 5-long opening.
    const Case cases[] = {
        {"```", 3, '`', true},   {"`````  ", 3, '`', true}, {"``", 3, '`', false},  {"```x", 3, '`', false},
        {"~~~", 3, '`', false},  {"   ~~~~", 4, '~', true}, {"    ```", 3, '`', false}, {"", 3, '`', false},
        {"```\r", 3, '`', true}, {"````", 5, '`', false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(B::isFenceClosing(c.line, c.length, c.ch), c.closes) << c.line;
    }
}

TEST(MarkdownBlockSyntax, HeadingSizes) {
    // With a 13-point base, level 6 equals the base size and only levels 1 to 5 enlarge the text.
    const double expected[] = {24, 20, 18, 16, 14, 13};
    for (int level = 1; level <= 6; ++level) {
        EXPECT_EQ(B::headingPointSize(level, 13), expected[level - 1]) << level;
    }
}

} // namespace
} // namespace quenbry::textinsertion
