/*
 * End-to-end tests of MarkdownAttributedBuilder::build and semanticHTML against the simulated font
 * catalog. A parameterised table checks, under both engine and addon options, that the plain text
 * equals the attributed string, whether hasFormatting is set, and the resulting HTML body. Further
 * tests cover the choice of base font, heading runs, the custom attribute keys, trait fallbacks,
 * CR line endings, the addon's log lines and the replacement of ill-formed UTF-8.
 */
#include "MarkdownTestSupport.h"
#include "quenbry/text/Utf8.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quenbry::textinsertion {
namespace {

using B = MarkdownAttributedBuilder;
using platform::sim::SimFontCatalog;
using testing::bodyOf;
using text::AttributedString;

// One build case holds the Markdown input, the expected plain text, whether hasFormatting should
// be set, and the expected HTML body.
struct Case {
    const char* input;
    const char* plain;
    bool formatted;
    const char* body;
};

class BuildCases : public ::testing::TestWithParam<Case> {};

TEST_P(BuildCases, PlainTextFlagAndHtml) {
    const auto fonts = SimFontCatalog::standard();
    const Case& c = GetParam();
    // Every row must hold under both option sets, so a case whose output differs between engine
    // and addon cannot go in this table.
    for (const auto& options : {MarkdownBuildOptions::engine(), MarkdownBuildOptions::addon()}) {
        const RichTextPayload p = B::build(c.input, fonts, options);
        EXPECT_EQ(p.plainText, c.plain) << c.input;
        EXPECT_EQ(p.attributed.string(), p.plainText);
        EXPECT_EQ(p.hasFormatting, c.formatted) << c.input;
        EXPECT_EQ(bodyOf(B::semanticHTML(p.attributed, options)), c.body) << c.input;
    }
}

// Each line break between blocks becomes <br>, so a blank line between two lists gives two of
// them. A lone unclosed fence yields empty, unformatted output, while an opened-and-closed empty
// fence counts as formatting. Unmatched or mis-ordered <u> tags stay as text and are escaped in
// the HTML, and a quote inside a link destination is escaped in the href.
INSTANTIATE_TEST_SUITE_P(
    Table, BuildCases,
    ::testing::Values(
        Case{"", "", false, ""}, Case{"Hello", "Hello", false, "Hello"},
        Case{"**Hello**", "Hello", true, "<strong>Hello</strong>"},
        Case{"one\ntwo", "one\ntwo", false, "one<br>two"},
        Case{"a < b & c", "a < b & c", false, "a &lt; b &amp; c"},
        Case{"# Title\n- a\n- b", "Title\na\nb", true, "<h1>Title</h1><br><ul><li>a</li><li>b</li></ul>"},
        Case{"- a\n1. b", "a\nb", true, "<ul><li>a</li></ul><br><ol><li>b</li></ol>"},
        Case{"1. a\n2) b\n\n* c", "a\nb\n\nc", true, "<ol><li>a</li><li>b</li></ol><br><br><ul><li>c</li></ul>"},
        Case{"- **bold** item", "bold item", true, "<ul><li><strong>bold</strong> item</li></ul>"},
        Case{"####### x", "####### x", false, "####### x"}, Case{"#x", "#x", false, "#x"},
        Case{"## x ##", "x ##", true, "<h2>x ##</h2>"},
        Case{"# **Bold** *title*", "Bold title", true, "<h1>Bold <em>title</em></h1>"},
        Case{"    - four spaces", "    - four spaces", false, "    - four spaces"},
        Case{"```", "", false, ""}, Case{"```\ncode\n```", "code", true, "<pre><code>code</code></pre>"},
        Case{"```\n```", "", true, ""},
        Case{"~~~\n\n\nx < y\n**z**\n", "x < y\n**z**", true, "<pre><code>x &lt; y\n**z**</code></pre>"},
        Case{"a\n````\nx\n```\n````\nb", "a\nx\n```\nb", true, "a<br><pre><code>x\n```</code></pre><br>b"},
        Case{"- a\n```\nx\n```\n- b", "a\nx\nb", true,
             "<ul><li>a</li></ul><br><pre><code>x</code></pre><br><ul><li>b</li></ul>"},
        Case{"*it* [l](http://e.com/?a=1&b=2) `c` ~~s~~", "it l c s", true,
             "<em>it</em> <a href=\"http://e.com/?a=1&amp;b=2\">l</a> <code>c</code> <s>s</s>"},
        Case{"<u>x</u>", "x", true, "<u>x</u>"}, Case{"<u></u>", "", false, ""},
        Case{"a <U>b</u> <u>c", "a b <u>c", true, "a <u>b</u> &lt;u&gt;c"},
        Case{"<u><u>ab</u></u>", "ab", true, "<u>ab</u>"}, Case{"<<u></u>u>x</u>", "x", true, "<u>x</u>"},
        // A trailing opener must not pair with a closer that lies before it.
        Case{"<u>xyz</u></u><u>", "xyz</u><u>", true, "<u>xyz</u>&lt;/u&gt;&lt;u&gt;"},
        Case{"[x](a\"onclick=b)", "x", true, "<a href=\"a&quot;onclick=b\">x</a>"}));

TEST(MarkdownBuild, BaseFontIsHelveticaNeueWhenInstalledForTheEngineOnly) {
    const auto withHN = SimFontCatalog::standard(true);
    const auto withoutHN = SimFontCatalog::standard(false);
    // Reads the family of the first run, which covers the whole one-letter text in these builds.
    const auto familyOf = [](const RichTextPayload& p) { return p.attributed.runs().at(0).attributes.font->family; };
    EXPECT_EQ(familyOf(B::build("*x*", withHN)), "Helvetica Neue");
    EXPECT_EQ(familyOf(B::build("*x*", withoutHN)), SimFontCatalog::kSystemFamily);
    // The addon ignores Helvetica Neue even when it is installed and uses the system family.
    EXPECT_EQ(familyOf(B::build("*x*", withHN, MarkdownBuildOptions::addon())), SimFontCatalog::kSystemFamily);
    const auto run = B::build("**x**", withHN).attributed.runs().at(0);
    // Strong text resolves to Helvetica Neue's bold face at the 13-point base size.
    EXPECT_EQ(*run.attributes.font, (platform::Font{"Helvetica Neue", 13, platform::kFontTraitBold}));
}

TEST(MarkdownBuild, HeadingRunsGetTheHeadingSizeBoldAndLevel) {
    const auto fonts = SimFontCatalog::standard(false);
    const auto p = B::build("## *a* `c`\nbody", fonts);
    const auto& runs = p.attributed.runs();
    ASSERT_EQ(runs.size(), 4u); // "a", " ", "c", "\nbody"
    // The italic "a" is bold and italic at the level-2 size of 20 points. The code run uses the
    // bold monospaced font at that same size.
    EXPECT_EQ(*runs[0].attributes.font,
              (platform::Font{SimFontCatalog::kSystemFamily, 20, platform::kFontTraitBold | platform::kFontTraitItalic}));
    EXPECT_EQ(*runs[1].attributes.font, (platform::Font{SimFontCatalog::kSystemFamily, 20, platform::kFontTraitBold}));
    EXPECT_EQ(*runs[2].attributes.font, fonts.monospacedSystemFont(20, platform::FontWeight::bold));
    // Every heading run carries level 2 under headingLevelKey, whatever its font. The body line's
    // run has no such key and returns to the 13-point system font.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(runs[i].attributes.customInt(B::headingLevelKey), 2) << i;
    }
    EXPECT_EQ(runs[3].attributes.customValue(B::headingLevelKey), nullptr);
    EXPECT_EQ(*runs[3].attributes.font, fonts.systemFont(13));
}

TEST(MarkdownBuild, CustomKeysSitOnTheirRanges) {
    const auto fonts = SimFontCatalog::standard();
    // In the text "a\nb\nx", offset 1 is the newline that ends the first item and is marked as a
    // list separator. Offset 3 is the newline after "b", which lies outside any list. Offset 4 is
    // the code "x", set in the code font.
    const auto p = B::build("- a\n- b\n```\nx\n```", fonts);
    const auto& s = p.attributed;
    ASSERT_EQ(s.string(), "a\nb\nx");
    EXPECT_EQ(s.attributesAt(0).customString(B::listTypeKey), "ul");
    EXPECT_FALSE(s.attributesAt(0).customBool(B::listSeparatorKey));
    EXPECT_EQ(s.attributesAt(1).customString(B::listTypeKey), "ul");
    EXPECT_TRUE(s.attributesAt(1).customBool(B::listSeparatorKey));
    EXPECT_EQ(s.attributesAt(3).customValue(B::listTypeKey), nullptr);
    EXPECT_TRUE(s.attributesAt(4).customBool(B::codeBlockKey));
    EXPECT_EQ(*s.attributesAt(4).font, B::codeFont(fonts));
}

TEST(MarkdownBuild, TraitFallbacksDifferBetweenEngineAndAddon) {
    // Helvetica Neue with a regular face only: nothing to take bold or italic.
    auto fonts = SimFontCatalog::standard();
    fonts.addFamily({"Helvetica Neue", {platform::kFontTraitNone}, false});
    const platform::Font base{"Helvetica Neue", 13, platform::kFontTraitNone};
    const auto engine = MarkdownBuildOptions::engine();
    const auto addon = MarkdownBuildOptions::addon();
    EXPECT_EQ(B::styledFont(base, platform::kFontTraitBold, fonts, engine), base); // font manager: no bold face
    // The addon falls back to the system bold face instead. For italic and for bold italic, both
    // option sets keep the regular base font.
    EXPECT_EQ(B::styledFont(base, platform::kFontTraitBold, fonts, addon), fonts.boldSystemFont(13));
    EXPECT_EQ(B::styledFont(base, platform::kFontTraitItalic, fonts, engine), base);
    EXPECT_EQ(B::styledFont(base, platform::kFontTraitItalic, fonts, addon), base);
    EXPECT_EQ(B::styledFont(base, platform::kFontTraitBold | platform::kFontTraitItalic, fonts, addon), base);

    // A family with bold but no bold italic: the font manager still finds bold.
    fonts.addFamily({"Helvetica Neue", {platform::kFontTraitNone, platform::kFontTraitBold}, false});
    EXPECT_EQ(B::styledFont(base, platform::kFontTraitBold, fonts, engine),
              (platform::Font{"Helvetica Neue", 13, platform::kFontTraitBold}));
    // Bold italic is missing from the family, so the run keeps the regular base font. The payload
    // still reports formatting, because emphasis was parsed.
    const auto p = B::build("***x***", fonts);
    EXPECT_EQ(*p.attributed.runs().at(0).attributes.font, base);
    EXPECT_TRUE(p.hasFormatting);
}

TEST(MarkdownBuild, AddonReadsOnlyAsciiOrderedNumbers) {
    const auto fonts = SimFontCatalog::standard();
    const std::string text = "\xEF\xBC\x91. item";
    // The engine reads the full-width digit as an ordered-list number, but the addon does not. The
    // addon therefore returns the line unchanged and unformatted.
    EXPECT_TRUE(B::build(text, fonts).hasFormatting);
    const auto addon = B::build(text, fonts, MarkdownBuildOptions::addon());
    EXPECT_FALSE(addon.hasFormatting);
    EXPECT_EQ(addon.plainText, text);
}

// The addon hands a plain line to the inline parser with its carriage return
// still on it; for the parser it is the line's ending, so it reaches neither
// the text nor the HTML, and CRLF text builds as LF text does.
TEST(MarkdownBuild, CarriageReturnOfAPlainLineIsALineEndingNotText) {
    const auto fonts = SimFontCatalog::standard();
    for (const auto& options : {MarkdownBuildOptions::engine(), MarkdownBuildOptions::addon()}) {
        // Every line ends in CRLF except the last, which ends in a lone CR. The plain text and the
        // HTML must match the LF build exactly, with no CR left anywhere.
        const auto crlf = B::build("a *b*\r\nplain\r\n- c\r\n- d\r", fonts, options);
        EXPECT_EQ(crlf.plainText, "a b\nplain\nc\nd");
        const std::string html = B::semanticHTML(crlf.attributed, options);
        EXPECT_EQ(html.find('\r'), std::string::npos) << html;
        EXPECT_NE(html.find("a <em>b</em><br>plain<br><ul><li>c</li><li>d</li></ul>"), std::string::npos) << html;
        EXPECT_EQ(B::semanticHTML(B::build("a *b*\nplain\n- c\n- d", fonts, options).attributed, options), html);
        // A carriage return inside a line is kept as it is.
        EXPECT_EQ(B::build("a\rb", fonts, options).plainText, "a\rb");
    }
}

// Text converted from CRLF once too often ends its lines in "\r\r\n": all
// the carriage returns before a line feed are the line's ending.
TEST(MarkdownBuild, EveryCarriageReturnThatEndsALineIsPartOfItsEnding) {
    const auto fonts = SimFontCatalog::standard();
    struct LineEndingCase {
        const char* markdown;
        const char* plain;
    };
    const LineEndingCase cases[] = {
        {"a *b*\r\r\nplain\r\r\n- c\r\r\n- d\r\r", "a b\nplain\nc\nd"},
        {"# T\r\r\r\n1. x\r\r\n2. y", "T\nx\ny"},
        // The fence closes on its "\r\r" line; the code keeps its own lines as they are.
        {"```\r\r\ncode\n```\r\r\nafter *x*\r\r", "code\nafter x"},
    };
    // In every case, all CRs before a line feed and a trailing run of CRs at the end of the input
    // must disappear, under both option sets.
    for (const auto& options : {MarkdownBuildOptions::engine(), MarkdownBuildOptions::addon()}) {
        for (const auto& c : cases) {
            const auto built = B::build(c.markdown, fonts, options);
            EXPECT_EQ(built.plainText, c.plain) << c.markdown;
            const std::string html = B::semanticHTML(built.attributed, options);
            EXPECT_EQ(html.find('\r'), std::string::npos) << html;
        }
    }
}

TEST(MarkdownBuild, StrongInsideAHeadingIsBoldAtHeadingSizeWithoutStrongTag) {
    const auto fonts = SimFontCatalog::standard();
    const auto options = MarkdownBuildOptions::addon();
    const auto p = B::build("### a **b**", fonts, options);
    const auto& runs = p.attributed.runs();
    ASSERT_EQ(runs.size(), 1u); // both parts end up bold at 18 points
    EXPECT_EQ(*runs[0].attributes.font, (platform::Font{SimFontCatalog::kSystemFamily, 18, platform::kFontTraitBold}));
    // The heading's bold is carried by the <h3> element itself, so the strong part adds no
    // <strong> tag.
    EXPECT_EQ(bodyOf(B::semanticHTML(p.attributed, options)), "<h3>a b</h3>");
}

TEST(MarkdownBuild, AddonLogsItsInputLinesAndHtml) {
    const auto fonts = SimFontCatalog::standard();
    std::vector<std::string> log;
    const auto options = MarkdownBuildOptions::addon([&](const std::string& line) { log.push_back(line); });
    const auto p = B::build("# \xC3\xA9\xF0\x9F\x98\x80\n- x\n```\ncode\n```\n", fonts, options);
    EXPECT_THAT(log, ::testing::ElementsAre(
                         "BuildRichText: input len=23 first80=# \xC3\xA9\xF0\x9F\x98\x80\n- x\n```\ncode\n```\n",
                         "BuildRichText: line count=6",
                         "BuildRichText: line[0] len=5 isList=0 headingLevel=1 opensFence=0 first40=# \xC3\xA9\xF0\x9F\x98\x80",
                         "BuildRichText: line[1] len=3 isList=1 headingLevel=0 opensFence=0 first40=- x",
                         "BuildRichText: line[2] len=3 isList=0 headingLevel=0 opensFence=1 first40=```",
                         "BuildRichText: line[5] len=0 isList=0 headingLevel=0 opensFence=0 first40="));
    log.clear();
    const std::string html = B::semanticHTML(p.attributed, options);
    ASSERT_EQ(log.size(), 1u);
    // Also counted in UTF-16 units: é and the emoji save 1 + 2 units over their bytes, hence
    // html.size() - 3.
    EXPECT_EQ(log[0], "BuildSemanticHTML: output len=" + std::to_string(html.size() - 3) +
                          " first200=" + html.substr(0, 200));

    log.clear();
    // Only the addon options hold the logging callback, so an engine build cannot add to the log.
    B::build("x", fonts, MarkdownBuildOptions::engine());
    EXPECT_TRUE(log.empty());
}

TEST(MarkdownBuild, LogPrefixesStopAtCharacterBoundaries) {
    const auto fonts = SimFontCatalog::standard();
    std::vector<std::string> log;
    const std::string line = std::string(39, 'a') + "\xC3\xA9";
    B::build(line, fonts, MarkdownBuildOptions::addon([&](const std::string& l) { log.push_back(l); }));
    // The line is 41 bytes but 40 UTF-16 units. A 40-byte cut would split é, so the logged prefix
    // keeps only the 39 a's.
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[2], "BuildRichText: line[0] len=40 isList=0 headingLevel=0 opensFence=0 first40=" +
                          std::string(39, 'a'));
}

TEST(MarkdownBuild, IllFormedUtf8BecomesReplacementCharacters) {
    const auto fonts = SimFontCatalog::standard();
    struct Utf8Case {
        std::string input;
        std::string plain;
    };
    const std::string fffd = "\xEF\xBF\xBD";
    // A truncated sequence becomes a single U+FFFD, while each byte of an encoded surrogate, an
    // overlong form or a value above U+10FFFF becomes its own U+FFFD. Emphasis and the "- " list
    // marker are still parsed around them, and the HTML stays valid UTF-8.
    const Utf8Case cases[] = {
        {"a\xFF*b*", "a" + fffd + "b"},
        {"\xC3(", fffd + "("},
        {"\xE2\x82", fffd},                         // truncated sequence
        {"\xED\xA0\x80x", fffd + fffd + fffd + "x"}, // encoded surrogate
        {"\xC0\xAF", fffd + fffd},                  // overlong
        {"- \xF4\x90\x80\x80", fffd + fffd + fffd + fffd},
    };
    for (const auto& c : cases) {
        const auto p = B::build(c.input, fonts);
        EXPECT_EQ(p.plainText, c.plain);
        EXPECT_TRUE(text::utf8::isValid(B::semanticHTML(p.attributed)));
    }
}

TEST(MarkdownBuild, PlainTextIsReportedUnformattedAndUnchanged) {
    const auto fonts = SimFontCatalog::standard();
    // Each text holds characters that could start Markdown but forms no construct, so build must
    // return it byte for byte with hasFormatting false.
    const char* texts[] = {"Just a sentence.", "Two lines\nof text", "Price: 3 * 4 = 12", "snake_case and 5 < 6",
                           "email me at a@b.c", "   indented", "- ", "#hashtag", "~approx~ 5"};
    for (const char* t : texts) {
        const auto p = B::build(t, fonts);
        EXPECT_FALSE(p.hasFormatting) << t;
        EXPECT_EQ(p.plainText, t);
    }
}

} // namespace
} // namespace quenbry::textinsertion
