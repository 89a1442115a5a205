/*
 * Checks that both font catalogs report the real traits of the faces they return. The simulated
 * catalog has fixed families and fixed per-character widths; the fontconfig catalog reads whatever
 * is installed on the machine running the tests. Tests that need DejaVu Sans skip themselves when
 * it is missing, and the fallback test accepts whichever base family is present, so the
 * expectations hold on any font set. One test also builds Markdown to show that emphasis lands on
 * actual bold and italic faces.
 */
#include "MarkdownAttributedBuilder.h"
#include "quenbry/platform/linux/FontconfigCatalog.h"
#include "quenbry/platform/sim/SimFontCatalog.h"

#include <gtest/gtest.h>

namespace quenbry::platform {
namespace {

TEST(SimFontCatalog, ResolvesFacesWithTheirRealTraits) {
    auto fonts = sim::SimFontCatalog::standard(false);
    EXPECT_FALSE(fonts.hasFamily("Helvetica Neue"));
    EXPECT_EQ(fonts.font("Sim Sans", 12, kFontTraitBold), (Font{"Sim Sans", 12, kFontTraitBold}));
    EXPECT_EQ(fonts.font("Nope", 12, kFontTraitNone), std::nullopt);
    fonts.addFamily({"Only Bold", {kFontTraitBold}, false});
    // Asking for regular gives the bold face, reported as bold.
    EXPECT_EQ(fonts.font("Only Bold", 12, kFontTraitNone), (Font{"Only Bold", 12, kFontTraitBold}));
    // No face in the family has the italic trait, so an italic request yields nothing rather than
    // borrowing the bold face.
    EXPECT_EQ(fonts.font("Only Bold", 12, kFontTraitItalic), std::nullopt);
    EXPECT_TRUE(fonts.isMonospaced(fonts.monospacedSystemFont(13, FontWeight::regular)));
    // convertToBold keeps the family, the size and the italic trait, and adds bold.
    EXPECT_EQ(fonts.convertToBold(Font{"Sim Serif", 9, kFontTraitItalic}),
              (Font{"Sim Serif", 9, kFontTraitBold | kFontTraitItalic}));
}

TEST(FontconfigCatalog, FallsBackToTheSystemFontWithoutHelveticaNeue) {
    const linuxos::FontconfigCatalog fonts;
    // The streamed family name shows which system family was missing when the assertion fails.
    ASSERT_TRUE(fonts.hasFamily(fonts.systemFamily())) << fonts.systemFamily();
    EXPECT_FALSE(fonts.hasFamily("No Such Family Anywhere"));
    const Font regular = fonts.systemFont(13);
    EXPECT_EQ(regular.pointSize, 13);
    EXPECT_FALSE(regular.isBold());
    EXPECT_TRUE(fonts.boldSystemFont(13).isBold()) << fonts.systemFamily();
    const Font mono = fonts.monospacedSystemFont(13, FontWeight::bold);
    EXPECT_TRUE(fonts.isMonospaced(mono));
    EXPECT_TRUE(mono.isBold()) << fonts.monospacedFamily();
    EXPECT_FALSE(fonts.isMonospaced(regular));
    EXPECT_TRUE(fonts.convertToBold(regular).isBold());

    // Whichever base font the machine has, emphasis resolves to real faces.
    const auto p = textinsertion::MarkdownAttributedBuilder::build("***x*** **y** *z*", fonts);
    const auto& runs = p.attributed.runs();
    // The five runs are bold-italic "x", plain " ", bold "y", plain " " and italic "z", so the
    // emphasis sits on runs 0, 2 and 4.
    ASSERT_EQ(runs.size(), 5u);
    const Font base = textinsertion::MarkdownAttributedBuilder::baseFont(
        fonts, textinsertion::MarkdownBuildOptions::engine(), 13);
    // Engine options use Helvetica Neue only when it is installed and otherwise fall back to the
    // system family.
    EXPECT_EQ(base.family, fonts.hasFamily("Helvetica Neue") ? "Helvetica Neue" : fonts.systemFamily());
    EXPECT_TRUE(runs[0].attributes.font->isBold());
    EXPECT_TRUE(runs[2].attributes.font->isBold());
    EXPECT_TRUE(runs[4].attributes.font->isItalic());
}

TEST(FontconfigCatalog, DejaVuFacesHaveTheirTraits) {
    const linuxos::FontconfigCatalog fonts;
    if (!fonts.hasFamily("DejaVu Sans")) {
        GTEST_SKIP() << "DejaVu Sans is not installed";
    }
    EXPECT_EQ(fonts.font("DejaVu Sans", 13, kFontTraitBold | kFontTraitItalic),
              (Font{"DejaVu Sans", 13, kFontTraitBold | kFontTraitItalic}));
    EXPECT_EQ(fonts.font("DejaVu Sans", 13, kFontTraitNone), (Font{"DejaVu Sans", 13, kFontTraitNone}));
    EXPECT_TRUE(fonts.font("DejaVu Sans Mono", 13, kFontTraitNone)->isMonospaced());
}

TEST(SimFontCatalog, WidthsAreFixedPerCharacterKind) {
    const auto fonts = sim::SimFontCatalog::standard(false);
    const Font sans = fonts.systemFont(12);
    struct Case {
        const char* text;
        double width;
    };
    // At 12 points, a letter, digit or bullet advances 6 and a period, space or "!" advances 3.
    // For example, "10." = 6 + 6 + 3 = 15, "a b" = 6 + 3 + 6 = 15 and "é!" = 6 + 3 = 9.
    const Case cases[] = {{"", 0}, {"1.", 9}, {"10.", 15}, {"a b", 15}, {"\xE2\x80\xA2", 6}, {"\xC3\xA9!", 9}};
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(fonts.textWidth(c.text, sans), c.width) << c.text;
    }
    // The monospaced font gives both characters the same advance, 6 each at 10 points.
    EXPECT_DOUBLE_EQ(fonts.textWidth("1.", fonts.monospacedSystemFont(10, FontWeight::regular)), 12);
}

// Widths as a word processor lays the fonts out: unhinted, the font's own
// advances at the point size.
TEST(FontconfigCatalog, MeasuresTextInTheNamedFace) {
    const linuxos::FontconfigCatalog fonts;
    if (!fonts.hasFamily("DejaVu Sans")) {
        GTEST_SKIP() << "DejaVu Sans is not installed";
    }
    const Font dejaVu{"DejaVu Sans", 13, kFontTraitNone};
    // DejaVu Sans advances a digit 0.636 em and a period 0.318 em.
    EXPECT_NEAR(fonts.textWidth("1.", dejaVu), 0.954 * 13, 0.02);
    // Two digits and a period give 0.636 + 0.636 + 0.318 = 1.590 em.
    EXPECT_NEAR(fonts.textWidth("10.", dejaVu), 1.590 * 13, 0.02);
    // Widths scale linearly with point size, so 26 points gives twice the 13-point width.
    EXPECT_NEAR(fonts.textWidth("1.", Font{"DejaVu Sans", 26, kFontTraitNone}), 2 * fonts.textWidth("1.", dejaVu), 0.02);
    // The bold face must be measured with its own advances, which are wider than the regular
    // face's.
    EXPECT_GT(fonts.textWidth("Wide", Font{"DejaVu Sans", 13, kFontTraitBold}), fonts.textWidth("Wide", dejaVu));
    EXPECT_EQ(fonts.textWidth("", dejaVu), 0);
    if (fonts.hasFamily("Liberation Sans")) {
        // Metric-compatible with Helvetica: 0.556 em a digit, 0.278 em a period.
        EXPECT_NEAR(fonts.textWidth("10.", Font{"Liberation Sans", 12, kFontTraitNone}), 1.390 * 12, 0.02);
    }
}

} // namespace
} // namespace quenbry::platform
