/*
 * Checks two kinds of image content. Animation frames become point-sized images at a pixel scale
 * and a discrete contents animation, which is attached to a layer and sampled as the manual clock
 * advances. Named symbols must each be a template of the asked size, with drawable geometry inside
 * that size.
 */
#include "UiTestWorld.h"

#include "quenbry/ui/ImageFrames.h"
#include "quenbry/ui/Layer.h"
#include "quenbry/ui/Symbols.h"

#include <gtest/gtest.h>

namespace quenbry::ui {
namespace {

// Builds a 2×2 frame of one colour and passes the same optional delay for both delay fields.
platform::AnimationFrame frame(std::uint32_t colour, std::optional<double> delay) {
    return {platform::Image{2, 2, std::vector<std::uint32_t>(4, colour)}, delay, delay};
}

TEST(ImageFrames, GifFramesPlayAsDiscreteContentsForTheirDelays) {
    testing::UiTestWorld world;
    const ImageFrames frames = imageFrames({frame(0xFFFF0000, 0.1), frame(0xFF00FF00, 0.3), frame(0xFF0000FF, std::nullopt)}, 2);
    ASSERT_EQ(frames.images.size(), 3u);
    EXPECT_EQ(frames.images[0]->size(), (Size{1, 1})); // two pixels per point
    // 0.1 + 0.3 = 0.4, so the last frame's missing delay adds nothing.
    EXPECT_DOUBLE_EQ(frames.totalDuration(), 0.4);
    const auto animation = contentsAnimation(frames);
    ASSERT_TRUE(animation.has_value());
    // Each key time is a frame's start over the total: 0 / 0.4, 0.1 / 0.4 = 0.25 and 0.4 / 0.4 =
    // 1. The third frame starts where the animation ends and is not shown in the steps below.
    EXPECT_EQ(animation->keyTimes, (std::vector<double>{0, 0.25, 1, 1}));
    auto layer = Layer::make(world.context);
    layer->addAnimation(*animation, "mascot-hover");
    struct Step {
        double advance;
        int frame; // -1: the model (no contents)
    };
    // Advances add up to 0.05, 0.15, 0.35 and 0.45 s. Past 0.4 s the animation is over, and the
    // presentation falls back to the model, which has no contents.
    for (const Step& s : {Step{0.05, 0}, Step{0.1, 1}, Step{0.2, 1}, Step{0.1, -1}}) {
        world.advance(s.advance);
        const ImageRef shown = layer->presentation().contents;
        if (s.frame < 0) {
            EXPECT_EQ(shown, nullptr);
        } else {
            EXPECT_EQ(shown, frames.images[static_cast<std::size_t>(s.frame)]);
        }
    }
    // A single frame has nothing to switch between, so no animation is made.
    EXPECT_FALSE(contentsAnimation(imageFrames({frame(0xFF000000, std::nullopt)})).has_value());
}

TEST(Symbols, EveryNamedSymbolIsATemplateOfItsSize) {
    const std::vector<std::string> expected = {"chevron.down", "chevron.left", "hand.thumbsdown", "hand.thumbsdown.fill",
                                               "hand.thumbsup", "hand.thumbsup.fill", "square.on.square", "star",
                                               "star.fill", "xmark"};
    EXPECT_EQ(systemSymbolNames(), expected);
    for (const auto& name : expected) {
        // Each symbol is asked for at 14 points and must have outline or stroke geometry, with
        // each outline's bounds inside the 14×14 square.
        const ImageRef symbol = systemSymbol(name, 14);
        ASSERT_NE(symbol, nullptr) << name;
        EXPECT_TRUE(symbol->isTemplate());
        EXPECT_EQ(symbol->size(), (Size{14, 14}));
        EXPECT_FALSE(symbol->outlines().empty() && symbol->strokes().empty()) << name;
        for (const auto& part : symbol->outlines()) {
            const Rect b = part.bounds();
            EXPECT_TRUE(Rect(0, 0, 14, 14).contains(b)) << name;
        }
    }
    // Filled forms fill what the outlined forms stroke.
    EXPECT_TRUE(systemSymbol("star.fill")->strokes().empty());
    EXPECT_TRUE(systemSymbol("star")->outlines().empty());
    // An unknown name gives no image rather than a fallback.
    EXPECT_EQ(systemSymbol("gear"), nullptr);
}

} // namespace
} // namespace quenbry::ui
