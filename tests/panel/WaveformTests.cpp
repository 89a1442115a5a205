// Bar levels from sample windows, easing, fading and the dot loader.
#include "Panel/DotsLoadingView.h"
#include "Panel/LiveWaveformView.h"
#include "Panel/MarqueeTextView.h"
#include "Panel/PressFeedback.h"

#include "PanelTestWorld.h"

#include "quenbry/ui/Animation.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

namespace quenbry::widget {
namespace {

using testing::PanelTestWorld;

struct WaveformWorld : PanelTestWorld {
    std::shared_ptr<LiveWaveformView> view = LiveWaveformView::make(context, {0, 0, 34, 48});
};

// The level of a window of samples as the bars compute it.
float level(float maximum, float mean) { return std::min(std::max(std::pow(0.65f * maximum + 0.35f * mean, 0.85f), 0.13f), 1.0f); }

TEST(LiveWaveformTest, EachBarTakesTheMaximumAndMeanOfItsWindow) {
    WaveformWorld w;
    w.view->sensitivity = 1;
    // 64 samples, 3 bars: windows 0-25, 15-48 and 38-63. A sample that lies
    // in only one window shows in that bar alone.
    std::vector<float> samples(64, 0.0f);
    samples[5] = 0.8f;  // first window only
    samples[30] = 0.4f; // middle window only
    samples[60] = 1.0f; // last window only
    const auto bars = w.view->buildWaveformBars(samples);
    ASSERT_EQ(bars.size(), 3u);
    EXPECT_FLOAT_EQ(bars[0], level(0.8f, 0.8f / 26));
    EXPECT_FLOAT_EQ(bars[1], level(0.4f, 0.4f / 34));
    EXPECT_FLOAT_EQ(bars[2], level(1.0f, 1.0f / 26));
}

TEST(LiveWaveformTest, EdgeCasesOfSampleCountsAndBarCounts) {
    WaveformWorld w;
    EXPECT_TRUE(w.view->buildWaveformBars({}).empty());
    // One sample of 0: every bar at the floor.
    EXPECT_THAT(w.view->buildWaveformBars({0.0f}), ::testing::ElementsAre(0.13f, 0.13f, 0.13f));
    // Sensitivity 2 doubles, clamped to 1; negative samples count as 0.
    EXPECT_THAT(w.view->buildWaveformBars({0.3f}), ::testing::Each(::testing::FloatEq(0.6f)));
    EXPECT_THAT(w.view->buildWaveformBars({-1.0f}), ::testing::Each(0.13f));
    // Fewer samples than bars plus one: no inset, the outer bars reach the
    // first and the last sample.
    w.view->sensitivity = 1;
    auto few = w.view->buildWaveformBars({1.0f, 0.0f, 0.0f});
    EXPECT_FLOAT_EQ(few[0], level(1.0f, 0.5f)); // window 0-1 (w = 1)
    EXPECT_FLOAT_EQ(few[2], 0.13f);              // window 1-2
    // Bar counts 0 and 1: one bar at the middle position.
    for (int count : {0, 1}) {
        w.view->setPreferredBarCount(count);
        std::vector<float> s(11, 0.0f);
        s[5] = 1.0f;
        auto one = w.view->buildWaveformBars(s);
        ASSERT_EQ(one.size(), 1u);
        // The window spans every sample (half-width 11 x 0.75).
        EXPECT_FLOAT_EQ(one[0], level(1.0f, 1.0f / 11)) << count;
        EXPECT_EQ(w.view->barLayers().size(), 1u);
    }
}

TEST(LiveWaveformTest, BarsEaseTowardsTheirLevelsAndHeightsFollow) {
    WaveformWorld w;
    w.view->baseBarHeight = 6;
    w.view->peakBarHeight = 22;
    w.view->activate();
    ASSERT_TRUE(w.view->isAnimationRunning());
    EXPECT_THAT(w.view->displayData(), ::testing::ElementsAre(0, 0, 0));
    w.view->setLevels({1.0f, 0.5f, 0.13f});
    w.advance(1.0 / 60);
    // One tick rises by 20 % of the distance.
    EXPECT_FLOAT_EQ(w.view->displayData()[0], 0.2f);
    w.advance(2.0);
    EXPECT_NEAR(w.view->displayData()[0], 1.0f, 1e-3);
    // Bar height = max(base, min(peak, 0.72 x height) x level), centred.
    const auto& bar = w.view->barLayers()[0]->model();
    EXPECT_NEAR(bar.bounds.height(), 22, 0.05);
    EXPECT_NEAR(w.view->barLayers()[2]->model().bounds.height(), 6, 1e-9); // 22 x 0.13 < 6
    // Falling eases by 15 %.
    w.view->setLevels({0.0f, 0.0f, 0.0f});
    const float before = w.view->displayData()[0];
    w.advance(1.0 / 60);
    EXPECT_NEAR(w.view->displayData()[0], before * 0.85f, 1e-4);
}

TEST(LiveWaveformTest, DeactivationFadesOutThenShowsTheIdleDots) {
    WaveformWorld w;
    w.view->setLevels({0.5f, 0.5f, 0.5f});
    w.view->activate();
    EXPECT_THAT(w.view->displayData(), ::testing::Each(0.5f)); // seeded from the last levels
    w.view->deactivate();
    EXPECT_FALSE(w.view->isAnimationRunning());
    w.advance(1.0 / 30);
    EXPECT_NEAR(w.view->displayData()[0], 0.5f * 0.97f, 1e-5);
    EXPECT_EQ(w.view->idleDotLayers()[0]->model().opacity, 0);
    w.advance(2.0); // 34 ticks reach progress 1
    EXPECT_FALSE(w.view->isIdleFadeRunning());
    EXPECT_TRUE(w.view->displayData().empty());
    EXPECT_TRUE(w.view->lastActiveData().empty());
    EXPECT_EQ(w.view->idleDotLayers()[0]->model().opacity, 1);
    EXPECT_EQ(w.view->barLayers()[0]->model().opacity, 0);
}

TEST(LiveWaveformTest, SeedsAreResampledByNearestIndex) {
    EXPECT_THAT(LiveWaveformView::normalizedSeed({0.1f, 0.9f}, 3), ::testing::ElementsAre(0.1f, 0.9f, 0.9f));
    EXPECT_THAT(LiveWaveformView::normalizedSeed({0.4f}, 3), ::testing::ElementsAre(0.4f, 0.4f, 0.4f));
    EXPECT_THAT(LiveWaveformView::normalizedSeed({1, 2, 3, 4, 5}, 3), ::testing::ElementsAre(1, 3, 5));
}

TEST(DotsLoadingTest, DotsBounceInTurnWithTheAccentAtTheirPeak) {
    PanelTestWorld w;
    auto dots = DotsLoadingView::make(w.context, {0, 0, 18, 8});
    dots->layoutSubtreeIfNeeded();
    // Centres 2.4, 8.8, 14.4 from a 16-point row centred in 18 points.
    EXPECT_DOUBLE_EQ(dots->dot(0).model().position.x, 3.4);
    EXPECT_DOUBLE_EQ(dots->dot(2).model().position.x, 15.4);
    const ui::Color accent = ui::Color::srgb(1, 0, 0);
    const ui::Color base = ui::Color::srgb(0, 0, 1);
    dots->setDotColors(accent, base);
    dots->setAnimating(true);
    dots->applyBounceAnimations();
    // The second dot peaks 0.15 + 0.135 s into the cycle, the first 0.135 s in.
    w.advance(0.285);
    auto second = dots->dot(1).presentation();
    EXPECT_NEAR(second.transform.a, 1.4, 1e-6);
    EXPECT_EQ(second.backgroundColor, accent);
    EXPECT_DOUBLE_EQ(dots->dot(2).presentation().transform.a, 1.0); // its turn comes later
    w.advance(0.9); // repeats
    EXPECT_NEAR(dots->dot(1).presentation().transform.a, 1.4, 1e-6);
    dots->stopAnimating();
    EXPECT_FALSE(dots->isAnimating());
    EXPECT_TRUE(dots->dot(1).animationKeys().empty());
}

TEST(PressFeedbackTest, ShrinksWhenPressedAndOvershootsBackOnRelease) {
    PanelTestWorld w;
    auto layer = ui::Layer::make(w.context);
    w.context.withoutActions([&] { layer->setBounds({0, 0, 34, 48}); });
    PressFeedback::apply(true, layer.get(), 0.94, 1);
    EXPECT_NEAR(layer->model().transform.a, 0.94, 1e-9);
    w.advance(0.1);
    PressFeedback::apply(false, layer.get(), 0.94, 1);
    w.advance(0.22 * 0.55);
    EXPECT_NEAR(layer->presentation().transform.a, 1.035, 1e-6);
    w.advance(0.2);
    EXPECT_NEAR(layer->presentation().transform.a, 1.0, 1e-9);
    PressFeedback::apply(true, nullptr); // nothing to do
}

TEST(MarqueeTest, ScrollsOnlyTextThatDoesNotFit) {
    PanelTestWorld w;
    auto view = MarqueeTextView::make(w.context, {0, 0, 60, 20});
    view->layoutSubtreeIfNeeded();
    const ui::Font font = ui::Font::system(10); // 5 points a character
    EXPECT_FALSE(view->start("twelve chars", font, ui::Color::black(), 30)); // exactly 60
    EXPECT_TRUE(view->textLayer().animationKeys().empty());
    EXPECT_TRUE(view->start("thirteen char", font, ui::Color::black(), 30)); // 65
    const auto* scroll = view->textLayer().animation("marquee");
    ASSERT_NE(scroll, nullptr);
    // One cycle: the text and six spaces (95 points) at 30 points a second,
    // after 1.5 s.
    EXPECT_DOUBLE_EQ(scroll->duration, 95.0 / 30);
    w.advance(1.5 + 95.0 / 60);
    EXPECT_NEAR(view->textLayer().presentation().transform.tx, -47.5, 1e-6);
    EXPECT_EQ(view->textLayer().model().text, "thirteen char      thirteen char");
    EXPECT_EQ(view->hitTest({5, 5}), nullptr);
}

} // namespace
} // namespace quenbry::widget
