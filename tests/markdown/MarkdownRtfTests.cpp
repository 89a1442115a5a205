/*
 * Checks the RTF path of MarkdownAttributedBuilder. build turns Markdown into an attributed
 * string, listAwareForRTF puts markers and list styles on its item paragraphs, and rtfData writes
 * the document. Some tests inspect the paragraph styles of the list-aware string directly. Others
 * search the RTF text for fragments, or cut it into body paragraphs with bodyParagraphs and
 * listParagraphGeometry. RTF geometry is in twips, twenty to the point, so \tx480 is 24 pt; font
 * sizes are in half-points, so \fs26 is 13 pt.
 */
#include "MarkdownTestSupport.h"
#include "quenbry/text/RtfWriter.h"

#include <gtest/gtest.h>

namespace quenbry::textinsertion {
namespace {

using B = MarkdownAttributedBuilder;
using platform::sim::SimFontCatalog;
using text::AttributedString;

// The bullet marker text, compared byte for byte with what listAwareForRTF puts before bulleted
// items.
const std::string kBullet = "\xE2\x80\xA2";

TEST(MarkdownListAwareRtf, MarksItemsAndRestartsNumbering) {
    const auto fonts = SimFontCatalog::standard();
    struct Case {
        const char* markdown;
        std::string expected;
    };
    // Each marker sits between two tabs. The second case shows numbering counting from one
    // whatever the source numbers say: "1. b" then "7. c" gives 1. and 2., and the plain line
    // before them restarts the count. Headings and empty input pass through without markers.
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
    // The four paragraphs are item a, item b, the plain line and item c.
    const AttributedString s = B::listAwareForRTF(B::build("1. *a*\n2. b\ntext\n3. c", fonts).attributed, fonts);
    const auto paragraphs = s.paragraphRanges();
    ASSERT_EQ(paragraphs.size(), 4u);
    const auto& first = s.attributesAt(paragraphs[0].start);
    ASSERT_TRUE(first.paragraphStyle);
    const auto& style = *first.paragraphStyle;
    // This is a hanging indent: the marker line starts at 0, the tab at 12 places the marker, and
    // the tab at 24 places the text, which is also where wrapped lines start.
    EXPECT_EQ(style.headIndent, 24);
    EXPECT_EQ(style.firstLineHeadIndent, 0);
    ASSERT_EQ(style.tabStops.size(), 2u);
    EXPECT_EQ(style.tabStops[0].location, 12);
    EXPECT_EQ(style.tabStops[1].location, 24);
    ASSERT_EQ(style.textLists.size(), 1u);
    EXPECT_EQ(style.textLists[0]->markerFormat(), "{decimal}.");
    EXPECT_EQ(*first.font, B::baseFont(fonts, MarkdownBuildOptions::engine(), 13)); // the marker
    // Items 1 and 2 share one text list object. The plain paragraph has no style, and item 3 gets
    // a new list, which is what restarts its numbering.
    EXPECT_EQ(s.attributesAt(paragraphs[1].start).paragraphStyle->textLists[0], style.textLists[0]);
    EXPECT_FALSE(s.attributesAt(paragraphs[2].start).paragraphStyle);
    EXPECT_NE(s.attributesAt(paragraphs[3].start).paragraphStyle->textLists[0], style.textLists[0]);
    // The item's own formatting survives behind the marker.
    EXPECT_TRUE(s.attributesAt(paragraphs[0].start + 4).font->isItalic());
}

TEST(MarkdownRtf, WritesListsFormattingLinksAndUnicode) {
    const auto fonts = SimFontCatalog::standard();
    // One document covers a heading with non-ASCII characters, emphasis, strike and underline
    // inside numbered items, a link whose address holds quotes, a bullet, and a fenced code block
    // holding braces and a backslash.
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
        "\\fs48\\b Caf\\u233\\'3f \\u-10179\\'3f\\u-8704\\'3f\\fs26\\b0 \\par",
        "\\ls1\\ilvl0",
        "{\\listtext\\f0\\fs26 1.\\tab}",
        "{\\listtext\\f0\\fs26 2.\\tab}",
        "{\\listtext\\f0\\fs26 \\u8226\\'3f\\tab}\\f0\\fs26 dot",
        "\\b b",
        "\\i i",
        "\\strike s",
        "\\ul u",
        // A quote in the address is percent-encoded, not escaped.
        "{\\field{\\*\\fldinst{HYPERLINK \"http://e.com/%22q%22\"}}{\\fldrslt \\cs10\\ul\\cf1 l}}",
        "{\\colortbl;\\red0\\green0\\blue238;}",
        "{\\*\\cs10\\additive\\ul\\cf1 Hyperlink;}",
        "\\{x\\}\\\\\\par",
        "\\pard\\plain\\tx480\\li480\\fi-240\\ls1",
        "\\fi-240\\li480\\lin480\\jclisttab\\tx480 }",
    };
    for (const char* f : fragments) {
        EXPECT_NE(rtf.find(f), std::string::npos) << "missing " << f << "\nin\n" << rtf;
    }
    EXPECT_EQ(rtf.back(), '}');
    for (char c : rtf) {
        EXPECT_LT(static_cast<unsigned char>(c), 0x80u) << "RTF must be 7-bit";
    }
}

// The body paragraphs of a document, one per line, without the header.
std::vector<std::string> bodyParagraphs(const std::string& rtf) {
    std::vector<std::string> out;
    // Each paragraph runs from \pard to the next "\par" followed by a newline; \pard itself never
    // matches, because a d follows its \par. If no such end follows, substr takes the rest, and
    // the next search from npos ends the loop.
    for (std::size_t at = rtf.find("\\pard"); at != std::string::npos;) {
        const std::size_t end = rtf.find("\\par\n", at);
        out.push_back(rtf.substr(at, end - at));
        at = rtf.find("\\pard", end);
    }
    return out;
}

TEST(MarkdownRtf, EveryParagraphResetsAndStatesItsOwnFormatting) {
    const auto fonts = SimFontCatalog::standard(false);
    struct Case {
        const char* markdown;
        std::vector<std::string> paragraphs; // exact \pard ... up to \par
    };
    const Case cases[] = {
        // A heading's boldness and size stop at its paragraph, also for an empty line after it.
        {"# Title\n\nAttendees",
         {"\\pard\\plain\\sa0\\f0\\fs48\\b Title\\fs26\\b0 ", "\\pard\\plain\\sa0\\f0\\fs26 ",
          "\\pard\\plain\\sa0\\f0\\fs26 Attendees"}},
        // Every line of a code block names the code font.
        {"x\n```\na\nb\nc\n```",
         {"\\pard\\plain\\sa0\\f0\\fs26 x", "\\pard\\plain\\sa0\\f1\\fs26 a", "\\pard\\plain\\sa0\\f1\\fs26 b", "\\pard\\plain\\sa0\\f1\\fs26 c"}},
        // A line that ends in bold or italic hands nothing on; its mark is plain.
        {"x **y**\nz *w*\nv",
         {"\\pard\\plain\\sa0\\f0\\fs26 x \\b y\\b0 ", "\\pard\\plain\\sa0\\f0\\fs26 z \\i w\\i0 ",
          "\\pard\\plain\\sa0\\f0\\fs26 v"}},
        // A paragraph that opens in bold states it at once.
        {"**a** b", {"\\pard\\plain\\sa0\\f0\\fs26\\b a\\b0  b"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(bodyParagraphs(B::rtfData(B::build(c.markdown, fonts).attributed, fonts)), c.paragraphs)
            << c.markdown;
    }
}

TEST(MarkdownRtf, ListMarkersArePlainWhateverTheItemsEndWith) {
    const auto fonts = SimFontCatalog::standard(false);
    struct Case {
        const char* markdown;
        std::vector<std::string> markers; // each {\listtext ...} group in order
    };
    const Case cases[] = {
        {"1. Step *one*\n2. Step **two**\n3. [three](http://x)",
         {"{\\listtext\\f0\\fs26 1.\\tab}", "{\\listtext\\f0\\fs26 2.\\tab}", "{\\listtext\\f0\\fs26 3.\\tab}"}},
        {"- *a*\n- `b`\n- ~~c~~",
         {"{\\listtext\\f0\\fs26 \\u8226\\'3f\\tab}", "{\\listtext\\f0\\fs26 \\u8226\\'3f\\tab}",
          "{\\listtext\\f0\\fs26 \\u8226\\'3f\\tab}"}},
    };
    for (const auto& c : cases) {
        const std::string rtf = B::rtfData(B::build(c.markdown, fonts).attributed, fonts);
        std::vector<std::string> markers;
        // Each group is cut at its first closing brace, which works because a marker group holds
        // no nested group.
        for (auto at = rtf.find("{\\listtext"); at != std::string::npos; at = rtf.find("{\\listtext", at + 1)) {
            markers.push_back(rtf.substr(at, rtf.find('}', at) - at + 1));
        }
        EXPECT_EQ(markers, c.markers) << c.markdown;
        // Each item's mark (the formatting at \par) is plain, with no colour or underline.
        for (const auto& p : bodyParagraphs(rtf)) {
            const auto field = p.rfind("}}");
            const std::string tail = field == std::string::npos ? p : p.substr(field + 2);
            for (const std::string on : {"\\b ", "\\i ", "\\strike ", "\\f1"}) {
                const auto lastOn = tail.rfind(on);
                // The off word for \f1 is \f0; for the others the trailing space gives way to 0,
                // e.g. "\b " becomes "\b0". The last on word must be followed somewhere by its off
                // word.
                const std::string off = on == "\\f1" ? "\\f0" : on.substr(0, on.size() - 1) + "0";
                EXPECT_TRUE(lastOn == std::string::npos || tail.find(off, lastOn) != std::string::npos) << on << p;
            }
            EXPECT_EQ(tail.find("\\cf1"), std::string::npos) << p;
        }
    }
}

TEST(MarkdownRtf, BulletsAndNumbersShareOneGeometryInParagraphsAndListTable) {
    const auto fonts = SimFontCatalog::standard(false);
    const std::string rtf = B::rtfData(B::build("- a\n- b\ntext\n1. c\n2. d", fonts).attributed, fonts);
    // Marker at 12 pt (first line at 24 - 12), text and wrapped lines at 24 pt, list tab at 24 pt.
    for (const auto& p : bodyParagraphs(rtf)) {
        if (p.find("\\ls") != std::string::npos) {
            // rfind with position 0 tests for a prefix. Every item paragraph must open with a tab
            // and left indent of 480 twips (24 pt) and a first-line offset of -240 (marker at 12
            // pt) before its \ls word.
            EXPECT_EQ(p.rfind("\\pard\\plain\\tx480\\li480\\fi-240\\ls", 0), 0u) << p;
        }
    }
    std::size_t levels = 0;
    // Each list-table level is cut off at its \listname. It must put a tab after the marker
    // (\levelfollow0), reset every character format, and state the same 12 and 24 pt geometry.
    for (auto at = rtf.find("{\\listlevel"); at != std::string::npos; at = rtf.find("{\\listlevel", at + 1)) {
        const std::string level = rtf.substr(at, rtf.find("{\\listname", at) - at);
        EXPECT_NE(level.find("\\levelfollow0"), std::string::npos) << level;
        EXPECT_NE(level.find("\\f0\\fs26\\b0\\i0\\ulnone\\strike0\\cf0\\fi-240\\li480\\lin480\\jclisttab\\tx480 }"),
                  std::string::npos)
            << level;
        ++levels;
    }
    // There is one level per list: the bullets, and the numbers after the plain line.
    EXPECT_EQ(levels, 2u);
}

// The item paragraphs of the RTF, each with its list's geometry words.
std::vector<std::string> listParagraphGeometry(const std::string& rtf) {
    std::vector<std::string> out;
    for (const auto& p : bodyParagraphs(rtf)) {
        // For "\pard\plain\tx480\li480\fi-240\ls1..." the kept words are "\tx480\li480\fi-240".
        // Paragraphs without \ls are not items and are skipped.
        if (const auto at = p.find("\\ls"); at != std::string::npos) {
            out.push_back(p.substr(std::string("\\pard\\plain").size(), at - std::string("\\pard\\plain").size()));
        }
    }
    return out;
}

// Sim Sans advances a digit half the point size and a period a quarter: at
// 13 points "9." takes 9.75 points, "10." 16.25, so two-digit lists need more
// than the 12 points of the list style.
TEST(MarkdownListAwareRtf, EveryListGivesItsWidestMarkerRoomSoFirstAndWrappedLinesAlign) {
    const auto numbered = [](int n) {
        std::string s;
        for (int i = 1; i <= n; ++i) s += std::to_string(i) + ". item\n";
        return s;
    };
    struct Case {
        std::string markdown;
        double systemFontSize;
        double textAt; // where every item's text and wrapped lines start
    };
    // textAt is 24 wherever every marker fits in 12 points. Otherwise the cases expect 12 plus the
    // widest marker plus a quarter of the size, rounded up: "10." at 13 pt gives 16.25 + 3.25 =
    // 19.5, so 20, and text at 32.
    const Case cases[] = {
        {numbered(9), 13, 24},                   // "9." fits in 12 points
        {numbered(10), 13, 12 + 20},             // "10.": 16.25 + a quarter of 13, rounded up
        {numbered(12) + "- a\n- b", 13, 32},     // the bullets after them are a list of their own
        {"- a\n- b", 13, 24},
        {"1. a\n2. b", 18, 12 + 18},            // "1." at 18 points: 13.5 + 4.5
        {numbered(100), 13, 12 + 26},            // "100.": 22.75 + 3.25
    };
    for (const auto& c : cases) {
        // A catalog of the two Sim faces at the case's system font size, so the base font and the
        // marker widths follow that size.
        const SimFontCatalog fonts({{"Sim Sans", {platform::kFontTraitNone}, false}, {"Sim Mono", {platform::kFontTraitNone}, true}},
                                   "Sim Sans", "Sim Mono", c.systemFontSize);
        const AttributedString s = B::listAwareForRTF(B::build(c.markdown, fonts).attributed, fonts);
        const auto paragraphs = s.paragraphRanges();
        const auto& firstStyle = *s.attributesAt(paragraphs.front().start).paragraphStyle;
        EXPECT_EQ(firstStyle.headIndent, c.textAt) << c.markdown;
        ASSERT_EQ(firstStyle.tabStops.size(), 2u);
        EXPECT_EQ(firstStyle.tabStops[0].location, 12);
        EXPECT_EQ(firstStyle.tabStops[1].location, c.textAt) << c.markdown;
        // Every item of the first list has that geometry; the marker fits before the text tab.
        const auto list = firstStyle.textLists.at(0);
        for (const auto& range : paragraphs) {
            const auto& style = s.attributesAt(range.start).paragraphStyle;
            // Only items of the first list are compared, since a later list may have its own
            // geometry, as the bullets after the twelve numbers do.
            if (!style || style->textLists.at(0) != list) continue;
            EXPECT_EQ(style->headIndent, c.textAt);
            const std::string_view text = std::string_view(s.string()).substr(range.start);
            // Item text starts with a tab, and the marker is everything up to the second tab, e.g.
            // "10." in "\t10.\titem".
            const std::string marker(text.substr(1, text.find('\t', 1) - 1));
            // The marker must end at least one point before the text tab.
            EXPECT_LE(12 + fonts.textWidth(marker, B::baseFont(fonts, MarkdownBuildOptions::engine(), c.systemFontSize)),
                      c.textAt - 1)
                << marker;
        }
    }
}

TEST(MarkdownRtf, AListOfTenOrMoreItemsPutsItsTextAndListTabWhereItsMarkersEnd) {
    const auto fonts = SimFontCatalog::standard(false);
    std::string markdown = "- a\n- b\ntext\n";
    for (int i = 1; i <= 10; ++i) markdown += std::to_string(i) + ". item\n";
    const std::string rtf = B::rtfData(B::build(markdown, fonts).attributed, fonts);
    // Marker at 12 pt in both lists; text at 24 pt for the bullets, 32 pt for the numbers.
    const auto geometry = listParagraphGeometry(rtf);
    // Two bullet items plus ten numbered items.
    ASSERT_EQ(geometry.size(), 12u);
    EXPECT_EQ(geometry[0], "\\tx480\\li480\\fi-240");
    EXPECT_EQ(geometry[1], "\\tx480\\li480\\fi-240");
    for (std::size_t i = 2; i < geometry.size(); ++i) {
        // 640 twips is 32 pt and -400 is -20 pt, so the marker still starts at 12 pt while text
        // and wrapped lines move to 32.
        EXPECT_EQ(geometry[i], "\\tx640\\li640\\fi-400") << i;
    }
    EXPECT_NE(rtf.find("\\fi-400\\li640\\lin640\\jclisttab\\tx640 }"), std::string::npos) << rtf;
}

TEST(MarkdownRtf, LinksLookLikeLinksAndOnlyTheirResultDoes) {
    const auto fonts = SimFontCatalog::standard(false);
    const std::string rtf = B::rtfData(B::build("see [the site](https://e.com) now", fonts).attributed, fonts);
    // Only the field result carries the hyperlink character style with underline and colour 1; the
    // words before and after stay outside the field.
    EXPECT_NE(rtf.find("see {\\field{\\*\\fldinst{HYPERLINK \"https://e.com\"}}{\\fldrslt \\cs10\\ul\\cf1 the site}} now"),
              std::string::npos)
        << rtf;
    const std::string plain = B::rtfData(B::build("no links", fonts).attributed, fonts);
    // A document without links writes neither a colour table nor a stylesheet.
    EXPECT_EQ(plain.find("\\colortbl"), std::string::npos);
    EXPECT_EQ(plain.find("\\stylesheet"), std::string::npos);
}

TEST(MarkdownRtf, EmptyTextIsAnEmptyDocument) {
    // RtfWriter is called directly on an empty string: the header is written but no paragraph.
    const std::string rtf = text::RtfWriter::write(AttributedString());
    EXPECT_EQ(rtf.rfind("{\\rtf1", 0), 0u);
    EXPECT_EQ(rtf.find("\\par"), std::string::npos);
}

} // namespace
} // namespace quenbry::textinsertion
