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
