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
    EXPECT_EQ(fonts.font("Only Bold", 12, kFontTraitItalic), std::nullopt);
    EXPECT_TRUE(fonts.isMonospaced(fonts.monospacedSystemFont(13, FontWeight::regular)));
    EXPECT_EQ(fonts.convertToBold(Font{"Sim Serif", 9, kFontTraitItalic}),
              (Font{"Sim Serif", 9, kFontTraitBold | kFontTraitItalic}));
}

TEST(FontconfigCatalog, FallsBackToTheSystemFontWithoutHelveticaNeue) {
    const linuxos::FontconfigCatalog fonts;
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
    ASSERT_EQ(runs.size(), 5u);
    const Font base = textinsertion::MarkdownAttributedBuilder::baseFont(
        fonts, textinsertion::MarkdownBuildOptions::engine(), 13);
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

} // namespace
} // namespace quenbry::platform
