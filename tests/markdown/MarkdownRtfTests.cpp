#include "MarkdownTestSupport.h"
#include "quenbry/text/RtfWriter.h"

#include <gtest/gtest.h>

namespace quenbry::textinsertion {
namespace {

using B = MarkdownAttributedBuilder;
using platform::sim::SimFontCatalog;
using text::AttributedString;

const std::string kBullet = "\xE2\x80\xA2";

TEST(MarkdownListAwareRtf, MarksItemsAndRestartsNumbering) {
    const auto fonts = SimFontCatalog::standard();
    struct Case {
        const char* markdown;
        std::string expected;
    };
    const Case cases[] = {
        {"1. a\n2. b\n3. c", "\t1.\ta\n\t2.\tb\n\t3.\tc"},
        {"1. a\nplain\n1. b\n7. c", "\t1.\ta\nplain\n\t1.\tb\n\t2.\tc"},
        {"- a\n- b", "\t" + kBullet + "\ta\n\t" + kBullet + "\tb"},
        {"- a\n1. b", "\t" + kBullet + "\ta\n\t1.\tb"},
        {"# T\ntext", "T\ntext"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(B::listAwareForRTF(B::build(c.markdown, fonts).attributed, fonts).string(), c.expected) << c.markdown;
    }
}

TEST(MarkdownListAwareRtf, ItemsShareOneListWithHangingIndentAndTabs) {
    const auto fonts = SimFontCatalog::standard();
    const AttributedString s = B::listAwareForRTF(B::build("1. *a*\n2. b\ntext\n3. c", fonts).attributed, fonts);
    const auto paragraphs = s.paragraphRanges();
    ASSERT_EQ(paragraphs.size(), 4u);
    const auto& first = s.attributesAt(paragraphs[0].start);
    ASSERT_TRUE(first.paragraphStyle);
    const auto& style = *first.paragraphStyle;
    EXPECT_EQ(style.headIndent, 24);
    EXPECT_EQ(style.firstLineHeadIndent, 0);
    ASSERT_EQ(style.tabStops.size(), 2u);
    EXPECT_EQ(style.tabStops[0].location, 12);
    EXPECT_EQ(style.tabStops[1].location, 24);
    ASSERT_EQ(style.textLists.size(), 1u);
    EXPECT_EQ(style.textLists[0]->markerFormat(), "{decimal}.");
    EXPECT_EQ(*first.font, B::baseFont(fonts, MarkdownBuildOptions::engine(), 13)); // the marker
    EXPECT_EQ(s.attributesAt(paragraphs[1].start).paragraphStyle->textLists[0], style.textLists[0]);
    EXPECT_FALSE(s.attributesAt(paragraphs[2].start).paragraphStyle);
    EXPECT_NE(s.attributesAt(paragraphs[3].start).paragraphStyle->textLists[0], style.textLists[0]);
    // The item's own formatting survives behind the marker.
    EXPECT_TRUE(s.attributesAt(paragraphs[0].start + 4).font->isItalic());
}

TEST(MarkdownRtf, WritesListsFormattingLinksAndUnicode) {
    const auto fonts = SimFontCatalog::standard();
    const auto p = B::build("# Caf\xC3\xA9 \xF0\x9F\x98\x80\n1. **b** *i* ~~s~~ <u>u</u>\n2. [l](http://e.com/\"q\")\n"
                            "- dot\n```\n{x}\\\n```",
                            fonts);
    const std::string rtf = B::rtfData(p.attributed, fonts);
    const char* fragments[] = {
        "{\\rtf1\\ansi",
        "{\\f0\\fswiss\\fcharset0 Helvetica Neue;}",
        "\\fmodern\\fcharset0 Sim Mono;}",
        "{\\*\\listtable{\\list\\listtemplateid1",
        "\\levelnfc0",
        "\\levelnfc23",
        "{\\listoverride\\listid2\\listoverridecount0\\ls2}",
        "\\fs48\\b Caf\\u233\\'3f \\u-10179\\'3f\\u-8704\\'3f\\par",
        "\\ls1\\ilvl0",
        "{\\listtext\\tab 1.\\tab }",
        "{\\listtext\\tab 2.\\tab }",
        "{\\listtext\\tab \\u8226\\'3f\\tab }dot",
        "\\b b",
        "\\i i",
        "\\strike s",
        "\\ul u",
        "{\\field{\\*\\fldinst{HYPERLINK \"http://e.com/\\\\\"q\\\\\"\"}}{\\fldrslt ",
        "\\{x\\}\\\\\\par",
        "\\li480\\fi-480",
        "\\tx240\\tx480",
    };
    for (const char* f : fragments) {
        EXPECT_NE(rtf.find(f), std::string::npos) << "missing " << f << "\nin\n" << rtf;
    }
    EXPECT_EQ(rtf.back(), '}');
    for (char c : rtf) {
        EXPECT_LT(static_cast<unsigned char>(c), 0x80u) << "RTF must be 7-bit";
    }
}

TEST(MarkdownRtf, EmptyTextIsAnEmptyDocument) {
    const std::string rtf = text::RtfWriter::write(AttributedString());
    EXPECT_EQ(rtf.rfind("{\\rtf1", 0), 0u);
    EXPECT_EQ(rtf.find("\\par"), std::string::npos);
}

} // namespace
} // namespace quenbry::textinsertion
