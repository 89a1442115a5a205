/*
 * Checks semanticHTML and htmlEscape on attributed strings built by hand, so each case sets
 * exactly the attributes it tests. withFont starts a TextAttributes from a font, and bodyOf cuts
 * away the document wrapper so that most cases compare only the body.
 */
#include "MarkdownTestSupport.h"

#include <gtest/gtest.h>

namespace quenbry::textinsertion {
namespace {

using B = MarkdownAttributedBuilder;
using platform::Font;
using text::AttributedString;
using text::TextAttributes;

TextAttributes withFont(Font font) {
    TextAttributes a;
    a.font = std::move(font);
    return a;
}

TEST(MarkdownHtml, WrapsTheBodyInAUtf8Document) {
    const std::string html = B::semanticHTML(AttributedString("x", {}));
    EXPECT_EQ(html, "<html><head><meta charset=\"utf-8\"></head><body>x</body></html>");
}

TEST(MarkdownHtml, NestsInlineTagsLinkOutermost) {
    // The bold, italic and monospace traits of one font become strong, em and code. The expected
    // order puts the link outermost, then strong, em, u and s, with code innermost. The trailing
    // newline becomes <br> inside code.
    TextAttributes a = withFont(Font{"Sim Mono", 13, platform::kFontTraitBold | platform::kFontTraitItalic |
                                                          platform::kFontTraitMonoSpace});
    a.underlineStyle = 1;
    a.strikethroughStyle = 1;
    a.link = "http://x/?a<b";
    EXPECT_EQ(testing::bodyOf(B::semanticHTML(AttributedString("t\n", a))),
              "<a href=\"http://x/?a&lt;b\"><strong><em><u><s><code>t<br></code></s></u></em></strong></a>");
}

TEST(MarkdownHtml, SwitchingListTypeClosesAndOpens) {
    AttributedString s;
    TextAttributes ul;
    ul.custom["QuenbryListType"] = std::string("ul");
    TextAttributes ol;
    ol.custom["QuenbryListType"] = std::string("ol");
    s.append("a", ul);
    s.append("b", ol);
    EXPECT_EQ(testing::bodyOf(B::semanticHTML(s)), "<ul><li>a</li></ul><ol><li>b</li></ol>");
}

TEST(MarkdownHtml, NewlinesInsideAHeadingStayNewlines) {
    TextAttributes h;
    h.custom["QuenbryHeadingLevel"] = std::int64_t{3};
    EXPECT_EQ(testing::bodyOf(B::semanticHTML(AttributedString("a\nb", h))), "<h3>a\nb</h3>");
}

TEST(MarkdownHtml, EscapesAmpersandFirst) {
    // Escaping & first keeps entities already in the text from surviving: "&lt;" becomes
    // "&amp;lt;" instead of passing through as "&lt;".
    EXPECT_EQ(B::htmlEscape("&lt; <a href=\"x\">"), "&amp;lt; &lt;a href=\"x\"&gt;");
}

} // namespace
} // namespace quenbry::textinsertion
