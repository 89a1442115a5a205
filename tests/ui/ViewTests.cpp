/*
 * Checks views in the fixed-metrics test world: layout on demand, bounds origins in hit testing
 * and coordinate conversion, and subview order mirrored in the backing layers. It also checks the
 * label, image view and scroll view controls. RowView counts its layout passes, so a test can see
 * when layoutSubtreeIfNeeded does work and when it skips.
 */
#include "UiTestWorld.h"

#include "quenbry/ui/Controls.h"

#include <gtest/gtest.h>

namespace quenbry::ui {
namespace {

// Lays out two children side by side and counts its layouts.
class RowView : public View {
public:
    // Goes through makeView because the constructor is protected.
    static std::shared_ptr<RowView> make(Context& c, const Rect& f) { return makeView<RowView>(c, f); }
    std::shared_ptr<View> left, right;
    int layouts = 0;
    // Splits the bounds into equal left and right halves. The counter lets tests see how often
    // layout ran.
    void layout() override {
        ++layouts;
        const Rect b = bounds();
        left->setFrame({b.minX(), b.minY(), b.width() / 2, b.height()});
        right->setFrame({b.midX(), b.minY(), b.width() / 2, b.height()});
    }

protected:
    RowView(Context& c, const Rect& f) : View(c, f), left(View::make(c)), right(View::make(c)) {
        addSubview(left);
        addSubview(right);
    }
};

class ViewTest : public ::testing::Test {
protected:
    testing::UiTestWorld world;
};

TEST_F(ViewTest, LayoutRunsWhenNeededAndAfterResizes) {
    auto row = RowView::make(world.context, {0, 0, 100, 20});
    // The second call finds nothing changed and does not lay out again.
    row->layoutSubtreeIfNeeded();
    row->layoutSubtreeIfNeeded();
    EXPECT_EQ(row->layouts, 1);
    EXPECT_EQ(row->right->frame(), Rect(50, 0, 50, 20));
    // A size change marks layout as needed, and the halves become 30 points wide.
    row->setFrameSize({60, 20});
    row->setFrameOrigin({5, 5}); // moving alone needs no layout
    row->layoutSubtreeIfNeeded();
    EXPECT_EQ(row->layouts, 2);
    EXPECT_EQ(row->right->frame(), Rect(30, 0, 30, 20));
}

TEST_F(ViewTest, BoundsOriginShiftsContentForHitTestingAndConversion) {
    auto outer = View::make(world.context, {10, 10, 100, 50});
    auto inner = View::make(world.context, {0, 0, 20, 20});
    outer->addSubview(inner);
    // (15, 15) in the superview is (5, 5) inside outer, which falls within inner.
    EXPECT_EQ(outer->hitTest({15, 15}), inner.get());
    outer->setBoundsOrigin({-30, 0}); // content moves 30 points right
    EXPECT_EQ(outer->hitTest({15, 15}), outer.get());
    // A bounds origin of −30 adds −30 to local x. (45, 15) becomes (35, 5) in outer's frame and
    // (5, 5) in its bounds, which is inside inner. (15, 15) maps to x = −25 and misses it.
    EXPECT_EQ(outer->hitTest({45, 15}), inner.get());
    // inner's origin at 0 in outer's bounds is 30 in outer's frame; adding outer's 10 gives 40.
    EXPECT_EQ(inner->convertToWindow(Point{0, 0}), (Point{40, 10}));
    EXPECT_EQ(inner->convertFromWindow({45, 15}), (Point{5, 5}));
    EXPECT_EQ(outer->hitTest({200, 15}), nullptr);
    EXPECT_EQ(outer->layer().model().bounds.origin, (Point{-30, 0}));
}

TEST_F(ViewTest, SubviewOrderFollowsLayers) {
    auto parent = View::make(world.context);
    auto a = View::make(world.context), b = View::make(world.context), c = View::make(world.context);
    parent->addSubview(a);
    parent->addSubview(c);
    // After each step the order is [a, c], then [a, b, c] with b below c. Re-adding c below
    // nothing moves it to the back, giving [c, a, b] without a duplicate.
    parent->addSubview(b, View::Order::below, c.get());
    parent->addSubview(c, View::Order::below, nullptr); // to the back
    ASSERT_EQ(parent->subviews().size(), 3u);
    EXPECT_EQ(parent->subviews()[0], c);
    EXPECT_EQ(parent->subviews()[2], b);
    const auto& layers = parent->layer().sublayers();
    ASSERT_EQ(layers.size(), 3u);
    EXPECT_EQ(layers[0], c->layerPointer());
    EXPECT_EQ(layers[1], a->layerPointer());
    EXPECT_EQ(layers[2], b->layerPointer());
    b->removeFromSuperview();
    EXPECT_EQ(parent->layer().sublayers().size(), 2u);
}

TEST_F(ViewTest, LabelWrapsTruncatesAndMeasures) {
    auto label = Label::make(world.context, "Polish my writing");
    label->setFont(Font::system(10)); // 5 points a character with the fixed metrics
    // 17 characters at 5 points make it 85 wide and one 12-point line high.
    EXPECT_EQ(label->intrinsicContentSize(), (Size{85, 12}));
    label->setFrame({0, 0, 50, 12});
    // A 50-point frame fits 10 characters, so the single line keeps 9 and the truncation marker.
    EXPECT_EQ(label->textLayout().lines.front().text, "Polish my\xE2\x80\xA6");
    label->setLineBreak(LineBreak::truncateTail, true, 2);
    label->setPreferredMaxLayoutWidth(50);
    // With a 50-point preferred width and up to 2 lines, the label wraps to "Polish my" (45) and
    // "writing" (35). It therefore measures 45 wide by two 12-point lines.
    EXPECT_EQ(label->intrinsicContentSize(), (Size{45, 24}));
    const TextLayout wrapped = label->textLayout();
    ASSERT_EQ(wrapped.lines.size(), 2u);
    EXPECT_EQ(wrapped.lines[0].text, "Polish my");
    EXPECT_EQ(wrapped.lines[1].text, "writing");
    label->layoutSubtreeIfNeeded();
    // After layout the text layer takes the view's own 50×12 bounds, not the two-line measured
    // size.
    EXPECT_EQ(label->textLayer().model().bounds.size, (Size{50, 12}));
}

TEST_F(ViewTest, ImageViewFitsAndTints) {
    platform::Image pixels{20, 10, std::vector<std::uint32_t>(200, 0xFF000000)};
    auto view = ImageView::make(world.context, Image::bitmap(pixels)->asTemplate());
    view->setFrame({0, 0, 40, 40});
    EXPECT_EQ(view->intrinsicContentSize(), (Size{20, 10}));
    // A scale of 40 / 20 = 2 keeps the whole image in 40×40, giving 40×20 at y = (40 − 20) / 2 =
    // 10. Unscaled, it stays 20×10 at ((40 − 20) / 2, (40 − 10) / 2) = (10, 15).
    EXPECT_EQ(view->imageRect(), Rect(0, 10, 40, 20)); // aspect fit, centred
    view->setImageScaling(ImageScaling::none);
    EXPECT_EQ(view->imageRect(), Rect(10, 15, 20, 10));
    view->setContentTintColor(Color::rgb255(0, 128, 128));
    // The tint is passed on to the backing layer's contentsTint.
    EXPECT_EQ(view->layer().model().contentsTint, Color::rgb255(0, 128, 128));
    EXPECT_TRUE(view->image()->isTemplate());
}

TEST_F(ViewTest, ScrollViewClampsToTheDocument) {
    auto scroll = ScrollView::make(world.context, {0, 0, 100, 50});
    scroll->setDocumentView(View::make(world.context, {0, 0, 100, 200}));
    scroll->layoutSubtreeIfNeeded();
    EXPECT_EQ(scroll->documentVisibleRect(), Rect(0, 0, 100, 50));
    scroll->scrollTo({0, 120});
    EXPECT_EQ(scroll->documentVisibleRect().origin, (Point{0, 120}));
    // A 200-point document in a 50-point view can scroll to at most 200 − 50 = 150, so 500 is
    // clamped.
    scroll->scrollTo({0, 500});
    EXPECT_EQ(scroll->documentVisibleRect().origin, (Point{0, 150}));
    MouseEvent wheel;
    wheel.event.type = platform::InputEventType::scrollWheel;
    wheel.event.hasPreciseScrollingDeltas = true;
    wheel.event.scrollingDeltaY = -30;
    // The precise delta of −30 moves the origin from 150 to 120.
    scroll->scrollWheel(wheel);
    EXPECT_EQ(scroll->documentVisibleRect().origin, (Point{0, 120}));
    EXPECT_TRUE(scroll->clipView().layer().model().masksToBounds);
}

} // namespace
} // namespace quenbry::ui
