/*
 * Renders layers, window stacks and whole windows into pixel images and checks chosen pixels. It
 * covers corner clipping, borders and scale, shadows in y-up coordinates, gradients, tinted
 * template symbols, presentation values mid-animation, text and SVG assets. Layer tests make their
 * model changes inside withoutActions on a manual clock and render with a renderer that shares the
 * world's fixed font metrics. Results are read back through the un-premultiplying pixel helper. A
 * last test runs the gallery program as a shell command and reads back the PNG files it writes.
 */
#include "UiTestWorld.h"

#include "ChildProcess.h"
#include "GalleryScene.h"
#include "TempDir.h"
#include "quenbry/ui/Symbols.h"
#include "quenbry/ui/render/Renderer.h"
#include "quenbry/ui/render/SvgAssets.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace quenbry::ui {
namespace {

struct Rgba {
    int r, g, b, a;
};

// A pixel (x right, y down from the top-left), un-premultiplied.
Rgba pixel(const platform::Image& image, int x, int y) {
    // Pixels are stored row by row from the top, with alpha in the top byte and red, green and
    // blue below it.
    const std::uint32_t p = image.pixels.at(static_cast<std::size_t>(y) * image.width + x);
    const int a = static_cast<int>(p >> 24);
    // Undoes premultiplication with rounding: with a = 128 and a stored channel of 64, (64·255 +
    // 64) / 128 = 128. A fully transparent pixel reports 0 for every channel instead of dividing
    // by zero.
    const auto un = [a](std::uint32_t c) { return a == 0 ? 0 : static_cast<int>((c * 255 + a / 2) / a); };
    return {un((p >> 16) & 255), un((p >> 8) & 255), un(p & 255), a};
}

class RenderTest : public ::testing::Test {
protected:
    testing::UiTestWorld world;
    // Shares the world's fixed font metrics, so text renders with the same widths the layout code
    // measures.
    render::Renderer renderer{world.context.fontMetrics()};

    std::shared_ptr<Layer> layer(const Rect& frame) {
        auto l = Layer::make(world.context);
        // The frame is set inside withoutActions, as quietly does for the other model changes in
        // these tests.
        world.context.withoutActions([&] { l->setFrame(frame); });
        return l;
    }
    void quietly(const std::function<void()>& change) { world.context.withoutActions(change); }
};

TEST_F(RenderTest, RoundedBackgroundAndBorderAtScaleTwo) {
    auto l = layer({0, 0, 40, 20});
    quietly([&] {
        l->setBackgroundColor(Color::srgb(1, 0, 0));
        l->setCornerRadius(10);
        l->setBorder(Color::srgb(0, 0, 1), 2);
    });
    const auto image = renderer.renderLayer(*l, 2);
    // A 40×20-point layer at scale 2 gives 80×40 pixels. The 10-point radius spans 20 pixels,
    // which leaves both corner pixels empty.
    ASSERT_EQ(image.width, 80);
    ASSERT_EQ(image.height, 40);
    EXPECT_EQ(pixel(image, 0, 0).a, 0);  // cut corner
    EXPECT_EQ(pixel(image, 79, 39).a, 0);
    const Rgba centre = pixel(image, 40, 20);
    EXPECT_EQ(centre.r, 255);
    EXPECT_EQ(centre.b, 0);
    const Rgba edge = pixel(image, 40, 1); // inside the 2-point border, at the top
    // Row 1 at scale 2 is half a point from the top, so the border colour must dominate the red
    // background there.
    EXPECT_GT(edge.b, 200);
    EXPECT_LT(edge.r, 60);
}

TEST_F(RenderTest, ShadowFallsBelowInYUpCoordinates) {
    auto root = layer({0, 0, 60, 60});
    auto card = layer({15, 20, 30, 30});
    quietly([&] {
        card->setBackgroundColor(Color::white(1));
        // An offset of (0, −6) in y-up coordinates moves the shadow down on screen, towards higher
        // rows.
        card->setShadow(Color::black(), 0.8, {0, -6}, 2);
        card->setShadowPath(Path::rect({0, 0, 30, 30}));
        root->addSublayer(card);
    });
    const auto image = renderer.renderLayer(*root, 1);
    // Card spans y 20..50 (up), so rows 10..40 from the top. The shadow
    // shows under its bottom edge (rows 40..46), not above its top.
    EXPECT_GT(pixel(image, 30, 44).a, 100);
    EXPECT_EQ(pixel(image, 30, 6).a, 0);
    EXPECT_EQ(pixel(image, 30, 25).r, 255); // the card itself is on top
    // Blurred masks are reused between frames, but never for another shape.
    quietly([&] { card->setShadow(Color::black(), 0.8, {0, 6}, 2); });
    const auto moved = renderer.renderLayer(*root, 1);
    EXPECT_EQ(pixel(moved, 30, 44).a, 0);
    EXPECT_GT(pixel(moved, 30, 6).a, 100);
}

TEST_F(RenderTest, GradientShapeAndTemplateSymbol) {
    auto root = layer({0, 0, 100, 20});
    auto gradient = GradientLayer::make(world.context);
    auto star = layer({80, 0, 20, 20});
    quietly([&] {
        gradient->setFrame({0, 0, 60, 20});
        gradient->setColors({Color::srgb(1, 0, 0), Color::srgb(0, 0, 1)});
        gradient->setStartPoint({0, 0.5});
        gradient->setEndPoint({1, 0.5});
        root->addSublayer(gradient);
        // The filled star is a template, so its drawn pixels take the green tint.
        star->setContents(systemSymbol("star.fill", 20));
        star->setContentsTint(Color::srgb(0, 1, 0));
        root->addSublayer(star);
    });
    const auto image = renderer.renderLayer(*root, 1);
    // The gradient runs left to right over 60 points, so x = 2 is nearly the start colour and x =
    // 57 nearly the end colour.
    EXPECT_GT(pixel(image, 2, 10).r, 230);
    EXPECT_GT(pixel(image, 57, 10).b, 230);
    const Rgba middle = pixel(image, 90, 10); // the star's centre, tinted
    EXPECT_EQ(middle.a, 255);
    EXPECT_EQ(middle.g, 255);
    EXPECT_EQ(pixel(image, 81, 1).a, 0); // outside the star's points
}

TEST_F(RenderTest, PresentationValuesAtTheClocksTime) {
    auto l = layer({0, 0, 10, 10});
    quietly([&] { l->setBackgroundColor(Color::srgb(0, 0, 0)); });
    l->addAnimation(BasicAnimation("backgroundColor", Color::srgb(0, 0, 0), Color::srgb(1, 1, 1), 1.0), "fade");
    world.advance(0.5);
    // Halfway through the one-second fade from black to white, the red channel is within 1 of 128.
    EXPECT_NEAR(pixel(renderer.renderLayer(*l, 1), 5, 5).r, 128, 1);
    // At one second the fade is over, and the model was never changed from black.
    world.advance(0.5);
    EXPECT_EQ(pixel(renderer.renderLayer(*l, 1), 5, 5).r, 0); // back to the model
}

TEST_F(RenderTest, TextIsDrawnInsideItsLayer) {
    auto text = TextLayer::make(world.context);
    quietly([&] {
        text->setFrame({0, 0, 120, 30});
        text->setText("Hello");
        text->setFont(Font::system(20, FontWeight::bold));
        text->setForegroundColor(Color::black());
    });
    const auto image = renderer.renderLayer(*text, 1);
    int inked = 0;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            // Counts pixels that are more than half opaque; bold 20-point text must ink more than
            // 50 of them.
            inked += pixel(image, x, y).a > 128 ? 1 : 0;
        }
    }
    EXPECT_GT(inked, 50);
    for (int y = 0; y < image.height; ++y) {
        EXPECT_EQ(pixel(image, 119, y).a, 0); // "Hello" ends well before the right edge
    }
}

TEST_F(RenderTest, WindowStackDrawsBackToFrontOverTheBackdrop) {
    WindowServer server(world.context);
    // Both windows share a style whose last member is the colour each one fills with, red behind
    // and blue in front. They overlap from x 10 to 20.
    auto back = Window::make(server, {0, 0, 20, 20}, {true, false, true, false, true, Color::srgb(1, 0, 0)});
    auto front = Window::make(server, {10, 0, 20, 20}, {true, false, true, false, true, Color::srgb(0, 0, 1)});
    back->orderFront();
    front->orderFront();
    // The region is 40 points wide, wider than both windows, so x 30 to 40 shows only the white
    // backdrop.
    const auto image = renderer.renderRegion(server, {0, 0, 40, 20}, 1, Color::white(1));
    EXPECT_EQ(pixel(image, 5, 10).r, 255);
    EXPECT_EQ(pixel(image, 15, 10).b, 255); // the front window covers the overlap
    EXPECT_EQ(pixel(image, 35, 10).g, 255);  // backdrop
    // Ordering the back window front again puts red on top of the overlap. With no backdrop colour
    // given, only window pixels are checked.
    back->orderFront();
    EXPECT_EQ(pixel(renderer.renderRegion(server, {0, 0, 40, 20}, 1, std::nullopt), 15, 10).r, 255);
}

TEST_F(RenderTest, PillFramesDifferWhileBarsAnimate) {
    WindowServer server(world.context);
    const auto pill = gallery::makeWaveformPill(server, {0, 0});
    const auto first = renderer.renderWindow(*pill.window, 2);
    // At scale 2 the pill window renders to 448×136 pixels, which is 224×68 points.
    EXPECT_EQ(first.width, 448);
    EXPECT_EQ(first.height, 136);
    world.advance(0.2);
    // After 0.2 s of clock time the bar animations have changed the picture.
    EXPECT_NE(renderer.renderWindow(*pill.window, 2).pixels, first.pixels);
    EXPECT_EQ(world.context.runningAnimations(), 40u);
}

TEST_F(RenderTest, PlaceholderAssetsAreDrawableSvg) {
    // Each of the 18 assets must parse and then ink more than 20 of the 48×48 = 2304 pixels of a
    // 24-point layer at scale 2.
    ASSERT_EQ(render::placeholderAssetNames().size(), 18u);
    for (const auto& name : render::placeholderAssetNames()) {
        const ImageRef image = render::loadSvg(*render::placeholderAssetSvg(name));
        ASSERT_NE(image, nullptr) << name;
        EXPECT_GT(image->size().width, 0) << name;
        auto l = layer({0, 0, 24, 24});
        quietly([&] { l->setContents(image); });
        const auto picture = renderer.renderLayer(*l, 2);
        int inked = 0;
        for (std::uint32_t p : picture.pixels) {
            inked += (p >> 24) > 0 ? 1 : 0;
        }
        EXPECT_GT(inked, 20) << name;
    }
    // A name that is not an SVG placeholder gives no asset, and text that is not SVG gives no
    // image.
    EXPECT_FALSE(render::placeholderAssetSvg("idle-hover.gif").has_value());
    EXPECT_EQ(render::loadSvg("not an image"), nullptr);
    EXPECT_EQ(render::loadSvg(*render::placeholderAssetSvg("widget-idle-mascot-pro.svg"))->size(), (Size{28, 31}));
}

TEST(GalleryProgram, WritesPicturesHeadless) {
    test::TempDir dir;
    // QUENBRY_UI_GALLERY is a macro naming the gallery program. Its output and errors go to a log,
    // which is printed if the exit status is not 0.
    const std::string command = std::string(QUENBRY_UI_GALLERY) + " --out " + dir.path() +
                                " --times 0,0.3 --scale 1 --fixed-metrics >" + dir.file("log") + " 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << dir.read("log");
    // Each time in --times names its files in milliseconds, so 0.3 s becomes the -300 suffix.
    for (const char* name : {"gallery-0.png", "gallery-300.png", "pill-300.png", "card-0.png", "shapes-300.png"}) {
        const auto image = render::readPng(dir.file(name));
        ASSERT_TRUE(image.has_value()) << name;
        EXPECT_TRUE(image->isValid()) << name;
    }
    const auto whole = render::readPng(dir.file("gallery-300.png"));
    EXPECT_EQ(whole->width, 610);
    EXPECT_EQ(whole->height, 320);
    // The shapes window fades in: empty at 0, drawn at 0.3 s.
    EXPECT_EQ(pixel(*render::readPng(dir.file("shapes-0.png")), 50, 70).a, 0);
    EXPECT_EQ(pixel(*render::readPng(dir.file("shapes-300.png")), 50, 70).a, 255);
}

} // namespace
} // namespace quenbry::ui
