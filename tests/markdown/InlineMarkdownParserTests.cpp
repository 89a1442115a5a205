#include "InlineMarkdownParser.h"

#include <gtest/gtest.h>

namespace quenbry::textinsertion {
namespace {

// Runs in a compact notation: plain text as is, formatted runs as
// <flags|text> with b = strong, i = emphasis, c = code, s = strikethrough,
// @url = link.
std::string render(const std::vector<InlineRun>& runs) {
    std::string out;
    for (const auto& r : runs) {
        if (!r.isFormatted()) {
            out += r.text;
            continue;
        }
        out += "<";
        if (r.stronglyEmphasized) out += "b";
        if (r.emphasized) out += "i";
        if (r.code) out += "c";
        if (r.strikethrough) out += "s";
        if (r.link) out += "@" + *r.link;
        out += "|" + r.text + ">";
    }
    return out;
}

struct Case {
    const char* input;
    const char* expected;
};

class InlineCases : public ::testing::TestWithParam<Case> {};

TEST_P(InlineCases, ParsesToRuns) {
    EXPECT_EQ(render(parseInlineMarkdown(GetParam().input)), GetParam().expected) << "input: " << GetParam().input;
}

INSTANTIATE_TEST_SUITE_P(
    Table, InlineCases,
    ::testing::Values(
        Case{"plain words", "plain words"}, Case{"**bold**", "<b|bold>"}, Case{"__bold__", "<b|bold>"},
        Case{"*it* and _it_", "<i|it> and <i|it>"}, Case{"***both***", "<bi|both>"},
        Case{"*a **b** c*", "<i|a ><bi|b><i| c>"}, Case{"*foo**bar**baz*", "<i|foo><bi|bar><i|baz>"},
        Case{"*foo**bar*", "<i|foo**bar>"}, Case{"**a*", "*<i|a>"}, Case{"**unclosed", "**unclosed"},
        Case{"* not emphasis *", "* not emphasis *"}, Case{"snake_case_name", "snake_case_name"},
        Case{"2*3*4", "2<i|3>4"}, Case{"*ünï*", "<i|ünï>"}, Case{"`code *x*`", "<c|code *x*>"},
        Case{"``a`b``", "<c|a`b>"}, Case{"` a `", "<c|a>"}, Case{"`unclosed", "`unclosed"},
        Case{"~~gone~~", "<s|gone>"}, Case{"x ~~y~~z", "x <s|y>z"}, Case{"~one~ ~~~three~~~", "~one~ ~~~three~~~"},
        Case{"[site](https://x.org)", "<@https://x.org|site>"}, Case{"[**b** t](u)", "<b@u|b><@u| t>"},
        Case{"[a](b \"title\")", "<@b|a>"}, Case{"[a](<b c>)", "<@b c|a>"}, Case{"[a](b(c)d)", "<@b(c)d|a>"},
        Case{"[a](x\\)y)", "<@x)y|a>"}, Case{"[a] (b)", "[a] (b)"}, Case{"[a]", "[a]"},
        Case{"[[a](b)](c)", "[<@b|a>](c)"}, Case{"*[a*](b)", "*<@b|a*>"}, Case{"[a](b", "[a](b"},
        Case{"<https://a.b/c>", "<@https://a.b/c|https://a.b/c>"}, Case{"a <u>x</u> b", "a <u>x</u> b"},
        Case{"\\*not\\* \\[x\\]", "*not* [x]"}, Case{"back\\slash", "back\\slash"}, Case{"end\\", "end\\"},
        Case{"  keeps  spaces\t", "  keeps  spaces\t"}));

// CommonMark as the platform's parser reads it (cmark-gfm), held to the
// inline-only rules: no line ever becomes a block, white space stays.
INSTANTIATE_TEST_SUITE_P(
    CommonMark, InlineCases,
    ::testing::Values(
        // Entity and numeric character references.
        Case{"Tom &amp; Jerry &copy; 2024", "Tom & Jerry \xC2\xA9 2024"}, Case{"&#35; &#x41; &nbsp;|", "# A \xC2\xA0|"},
        Case{"&notanentity; & &amp", "&notanentity; & &amp"}, Case{"`&amp;`", "<c|&amp;>"},
        Case{"[a](http://x?a=1&amp;b=2)", "<@http://x?a=1&b=2|a>"},
        // Backslash escapes, also in link destinations, but not in code.
        Case{"\\# \\> \\- \\_a\\_ \\&amp;", "# > - _a_ &amp;"}, Case{"`\\*`", "<c|\\*>"},
        Case{"[a](b\\)c)", "<@b)c|a>"},
        // CommonMark emphasis edge cases.
        Case{"*foo bar *", "*foo bar *"}, Case{"a * foo bar*", "a * foo bar*"}, Case{"foo*bar*", "foo<i|bar>"},
        Case{"foo_bar_", "foo_bar_"}, Case{"_foo_bar", "_foo_bar"}, Case{"**foo*", "*<i|foo>"},
        Case{"*foo**", "<i|foo>*"}, Case{"***a** b*", "<bi|a><i| b>"}, Case{"__a_b__", "<b|a_b>"},
        Case{"*(*foo*)*", "<i|(foo)>"},
        // Lines that look like blocks stay text, leading spaces and all.
        Case{"> quoted", "> quoted"}, Case{"---", "---"}, Case{"***", "***"}, Case{"    four spaces", "    four spaces"},
        Case{"\tx", "\tx"}, Case{"1.", "1."}, Case{"-", "-"}, Case{"#", "#"}, Case{"===", "==="},
        Case{"[ref]: /url", "[ref]: /url"}, Case{"<div>*a*</div>", "<div><i|a></div>"}, Case{"| a | b |", "| a | b |"},
        Case{"```", "```"}, Case{"~~~ x", "~~~ x"}, Case{"  *a*  ", "  <i|a>  "},
        // Raw HTML is kept as text, for the underline pass.
        Case{"<u>x</u> <b>y</b>", "<u>x</u> <b>y</b>"}, Case{"<a href=\"*\">x*", "<a href=\"*\">x*"},
        // Autolinks: CommonMark's own; bare addresses and URLs stay text.
        Case{"<a@b.co>", "<@mailto:a@b.co|a@b.co>"}, Case{"see www.x.com or https://x.com", "see www.x.com or https://x.com"},
        // Images give their description as text; strikethrough takes exactly two tildes.
        Case{"![the *logo*](l.png)", "the <i|logo>"}, Case{"~a~ ~~b~~", "~a~ <s|b>"},
        // Carriage returns: ending the line, none; inside it, kept between pieces.
        Case{"*a*\r", "<i|a>"}, Case{"*a\rb*", "*a\rb*"}, Case{"x\r*y*", "x\r<i|y>"}));

TEST(InlineMarkdownParser, LongPiecesUseTheLinearParserWithTheSameText) {
    std::string input = "*a* &amp; [l](u) ";
    while (input.size() <= kInlineCmarkLimit + 8) input += "word ";
    const std::string runs = render(parseInlineMarkdown(input));
    EXPECT_EQ(runs.substr(0, 22), "<i|a> &amp; <@u|l> wor");
    EXPECT_TRUE(render(parseInlineMarkdownLinear(input)) == runs);
    // One byte under the limit, cmark-gfm decodes the entity.
    input.resize(kInlineCmarkLimit);
    EXPECT_EQ(render(parseInlineMarkdown(input)).substr(0, 18), "<i|a> & <@u|l> wor");
}

TEST(InlineMarkdownParser, PathologicalInputsKeepTheirText) {
    const std::vector<std::string> inputs = {
        std::string(20001, '*'),
        std::string(20000, '['),
        std::string(20000, ']'),
        [] { std::string s; for (int i = 0; i < 5000; ++i) s += "*a _b "; return s; }(),
        [] { std::string s; for (int i = 0; i < 5000; ++i) s += "[a](b"; return s; }(),
        [] { std::string s; for (int i = 0; i < 5000; ++i) s += "<u>](<"; return s; }(),
    };
    for (const auto& input : inputs) {
        std::string text;
        for (const auto& r : parseInlineMarkdown(input)) {
            text += r.text;
        }
        EXPECT_EQ(text, input) << input.substr(0, 12);
    }
}

TEST(InlineMarkdownParser, NestedEmphasisAtDepth) {
    std::string input(3000, '*');
    input += "x";
    input += std::string(3000, '*');
    const auto runs = parseInlineMarkdown(input);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].text, "x");
    EXPECT_TRUE(runs[0].stronglyEmphasized);
}

} // namespace
} // namespace quenbry::textinsertion
