/*
 * Exercises layer animations against a test world whose clock the tests advance by hand. Each test
 * adds basic, keyframe or group animations, or triggers implicit ones, then reads presentation()
 * values, animation keys and stop callbacks at chosen times. quietly() changes model values with
 * actions disabled, so no implicit animation interferes.
 */
#include "UiTestWorld.h"

#include "quenbry/ui/Layer.h"

#include <gtest/gtest.h>

#include <cmath>

namespace quenbry::ui {
namespace {

class AnimationTest : public ::testing::Test {
protected:
    testing::UiTestWorld world;
    // Declared after world because it is built from world.context, and members are initialised in
    // declaration order.
    std::shared_ptr<Layer> layer = Layer::make(world.context);

    double opacity() const { return layer->presentation().opacity; }
    // Sets a property without implicit animation.
    void quietly(const std::function<void()>& change) { world.context.withoutActions(change); }
};

TEST_F(AnimationTest, BasicAnimationFollowsItsCurveThenShowsTheModel) {
    quietly([&] { layer->setOpacity(0.2); });
    // Runs from 1 to 0 over one second. At 0.5 s the value is 1 − easeIn(0.5), and the model's 0.2
    // shows only after completion.
    layer->addAnimation(BasicAnimation("opacity", 1.0, 0.0, 1.0, TimingFunction::easeIn()), "fade");
    EXPECT_DOUBLE_EQ(opacity(), 1);
    world.advance(0.5);
    EXPECT_NEAR(opacity(), 1 - TimingFunction::easeIn().valueAt(0.5), 1e-9);
    EXPECT_NE(layer->animation("fade"), nullptr);
    world.advance(0.5);
    EXPECT_EQ(layer->animation("fade"), nullptr); // removed on completion
    EXPECT_DOUBLE_EQ(opacity(), 0.2);
    EXPECT_DOUBLE_EQ(layer->model().opacity, 0.2);
}

TEST_F(AnimationTest, MissingFromOrToTakesTheModelValue) {
    quietly([&] { layer->setOpacity(0.4); });
    // With no from value the animation starts at the model's 0.4. A quarter of the way to 0 gives
    // 0.4 − 0.1 = 0.3.
    layer->addAnimation(BasicAnimation("opacity", std::nullopt, 0.0, 1.0), "a");
    world.advance(0.25);
    EXPECT_NEAR(opacity(), 0.3, 1e-9);
}

TEST_F(AnimationTest, KeptAnimationHoldsItsLastValueAndReportsFinished) {
    BasicAnimation scale("transform.scale", 1.0, 0.96, 0.12, TimingFunction::easeIn());
    // Forwards fill with removedOnCompletion false keeps 0.96 showing after the 0.12 s run, and
    // the animation stays listed.
    scale.fillMode = FillMode::forwards;
    scale.removedOnCompletion = false;
    std::vector<bool> stops;
    scale.onStop = [&](bool finished) { stops.push_back(finished); };
    layer->addAnimation(scale, "disappear");
    world.advance(1);
    EXPECT_NE(layer->animation("disappear"), nullptr);
    EXPECT_NEAR(layer->presentation().transform.scaleX(), 0.96, 1e-12);
    EXPECT_EQ(stops, std::vector<bool>{true});
    layer->removeAnimation("disappear");
    EXPECT_EQ(stops, std::vector<bool>{true}); // already finished: no second report
    EXPECT_DOUBLE_EQ(layer->presentation().transform.scaleX(), 1);
}

TEST_F(AnimationTest, RemovingOrReplacingReportsUnfinished) {
    std::vector<std::string> stops;
    BasicAnimation a("opacity", 0.0, 1.0, 1.0);
    a.onStop = [&](bool finished) { stops.push_back(finished ? "a finished" : "a stopped"); };
    layer->addAnimation(a, "k");
    BasicAnimation b("opacity", 1.0, 0.5, 1.0);
    b.onStop = [&](bool finished) { stops.push_back(finished ? "b finished" : "b stopped"); };
    // Adding under an existing key replaces the earlier animation at once and reports it as
    // stopped unfinished.
    layer->addAnimation(b, "k");
    EXPECT_EQ(stops, std::vector<std::string>{"a stopped"});
    EXPECT_EQ(layer->animationKeys(), std::vector<std::string>{"k"});
    world.advance(1);
    EXPECT_EQ(stops, (std::vector<std::string>{"a stopped", "b finished"}));
}

TEST_F(AnimationTest, BeginTimeWithBackwardsFillShowsTheStartEarly) {
    BasicAnimation a("opacity", 0.0, 1.0, 1.0);
    // The animation starts half a second from now, and backwards fill shows from = 0 before then.
    // At 0.75 s it is 0.25 s into its one-second run, so the value is 0.25.
    a.beginTime = world.context.mediaTime() + 0.5;
    a.fillMode = FillMode::backwards;
    layer->addAnimation(a, "late");
    EXPECT_DOUBLE_EQ(opacity(), 0); // before its start, already at `from`
    world.advance(0.75);
    EXPECT_NEAR(opacity(), 0.25, 1e-9);
    world.advance(1);
    EXPECT_DOUBLE_EQ(opacity(), 1); // model
}

TEST_F(AnimationTest, RepeatForeverNeverEnds) {
    BasicAnimation spin("transform.scale", 1.0, 2.0, 1.0);
    spin.repeatCount = kRepeatForever;
    spin.autoreverses = true;
    layer->addAnimation(spin, "pulse");
    // Each one-second pass runs 1→2 and then back 2→1. 10.25 mod 2 = 0.25 gives 1.25 going up, and
    // 11.25 mod 2 = 1.25 gives 2 − 0.25 = 1.75 coming down.
    world.advance(10.25);
    EXPECT_NEAR(layer->presentation().transform.scaleX(), 1.25, 1e-9);
    world.advance(1.0);
    EXPECT_NEAR(layer->presentation().transform.scaleX(), 1.75, 1e-9); // on the way back
    EXPECT_EQ(world.context.runningAnimations(), 1u);
}

TEST_F(AnimationTest, KeyframesWithSegmentTimingsAndDiscreteValues) {
    KeyframeAnimation press;
    press.keyPath = "transform.scale";
    press.values = {0.93, 1.035, 1.0};
    press.keyTimes = {0, 0.55, 1};
    press.timingFunctions = {TimingFunction::easeOut(), TimingFunction::easeInEaseOut()};
    press.duration = 0.22;
    layer->addAnimation(press, "press-scale");
    // 0.275 of 0.22 s is half of the first segment, which spans key times 0 to 0.55. That segment
    // eases out from 0.93 toward 1.035, a rise of 0.105.
    world.advance(0.22 * 0.275); // half of the first segment
    EXPECT_NEAR(layer->presentation().transform.scaleX(), 0.93 + 0.105 * TimingFunction::easeOut().valueAt(0.5), 1e-9);
    world.advance(0.22 * 0.275);
    EXPECT_NEAR(layer->presentation().transform.scaleX(), 1.035, 1e-9);

    KeyframeAnimation frames;
    frames.keyPath = "opacity";
    frames.values = {0.1, 0.2, 0.3};
    frames.keyTimes = {0, 0.1, 0.5, 1}; // one more key time than values
    frames.calculationMode = KeyframeAnimation::CalculationMode::discrete;
    frames.duration = 1;
    layer->addAnimation(frames, "frames");
    struct Case {
        double advance;
        double expected;
    };
    // Discrete mode holds each value from its key time until the next. Elapsed times 0.05, 0.15,
    // 0.45 and 0.55 fall after key times 0, 0.1, 0.1 and 0.5, giving 0.1, 0.2, 0.2 and 0.3.
    for (const Case& c : {Case{0.05, 0.1}, Case{0.1, 0.2}, Case{0.3, 0.2}, Case{0.1, 0.3}}) {
        world.advance(c.advance);
        EXPECT_DOUBLE_EQ(opacity(), c.expected);
    }
}

TEST_F(AnimationTest, GroupRunsChildrenOnItsTimeline) {
    AnimationGroup group;
    group.duration = 1;
    BasicAnimation fade("opacity", 0.0, 1.0, 0.5);
    BasicAnimation grow("bounds.size", Size{0, 0}, Size{100, 50}, 0.5);
    // Children run on the group's timeline: fade from 0 to 0.5 s, grow from 0.5 to 1 s. At 0.75 s
    // grow is halfway to 100×50, giving 50×25.
    grow.beginTime = 0.5;
    group.add(fade).add(grow);
    layer->addAnimation(group, "both");
    world.advance(0.25);
    EXPECT_NEAR(opacity(), 0.5, 1e-9);
    EXPECT_EQ(layer->presentation().bounds.size, (Size{0, 0})); // model: grow has not begun
    world.advance(0.5);
    EXPECT_EQ(layer->presentation().bounds.size, (Size{50, 25}));
}

TEST_F(AnimationTest, ImplicitActionsAnimateStandaloneLayersUnlessDisabled) {
    // Outside quietly() a model change adds an implicit animation under the property's name. The
    // checks show it running linearly from 1 to 0 over a quarter second.
    layer->setOpacity(0);
    EXPECT_NE(layer->animation("opacity"), nullptr);
    world.advance(0.125);
    EXPECT_NEAR(opacity(), 0.5, 1e-9); // default quarter-second linear action
    world.advance(0.125);
    EXPECT_EQ(layer->animation("opacity"), nullptr);
    quietly([&] { layer->setOpacity(1); });
    EXPECT_EQ(layer->animation("opacity"), nullptr);
    EXPECT_DOUBLE_EQ(opacity(), 1);
    layer->setHidden(true); // flags switch at once
    EXPECT_TRUE(layer->animationKeys().empty());
}

TEST_F(AnimationTest, TransactionCompletionWaitsForItsAnimations) {
    int completions = 0;
    // Animations started inside take the transaction's 0.3 s and widget timing. Completion waits
    // for them, so it has not run at 0.15 s and has run by 0.3 s.
    world.context.transaction([&](Transaction& t) {
        t.duration = 0.3;
        t.timingFunction = TimingFunction::widget();
        t.completion = [&] { ++completions; };
        layer->setPosition({100, 0});
    });
    world.advance(0.15);
    EXPECT_NEAR(layer->presentation().position.x, 100 * TimingFunction::widget().valueAt(0.5), 1e-9);
    EXPECT_EQ(completions, 0);
    world.advance(0.15);
    EXPECT_EQ(completions, 1);

    // Without animations the completion still runs, as the next main-loop task.
    world.context.transaction([&](Transaction& t) {
        t.disableActions = true;
        t.completion = [&] { ++completions; };
        layer->setOpacity(0.5);
    });
    EXPECT_EQ(completions, 1);
    world.loop.runUntilIdle();
    EXPECT_EQ(completions, 2);
}

TEST_F(AnimationTest, SublayerOrderAndFrames) {
    auto a = Layer::make(world.context);
    auto b = Layer::make(world.context);
    auto c = Layer::make(world.context);
    layer->addSublayer(a);
    layer->addSublayer(c);
    // The order is now a, b, c from back to front, and the last element is the frontmost.
    layer->insertSublayerBelow(b, *c);
    ASSERT_EQ(layer->sublayers().size(), 3u);
    EXPECT_EQ(layer->sublayers()[1], b);
    layer->insertSublayerAbove(a, *c); // moves a to the front
    EXPECT_EQ(layer->sublayers().back(), a);
    b->removeFromSuperlayer();
    EXPECT_EQ(layer->sublayers().size(), 2u);
    EXPECT_EQ(b->superlayer(), nullptr);

    quietly([&] {
        // setFrame puts position at the frame's centre (25, 40). The scale of 0.5 then shrinks the
        // frame about that centre to 15×20 at (17.5, 30).
        a->setFrame({10, 20, 30, 40});
        a->setTransform(AffineTransform::scale(0.5));
    });
    EXPECT_EQ(a->model().position, (Point{25, 40}));
    EXPECT_EQ(a->frame(), Rect(17.5, 30, 15, 20)); // scaled about the centre
    EXPECT_EQ(a->convert({0, 0}, layer.get()), (Point{17.5, 30}));
}

} // namespace
} // namespace quenbry::ui
