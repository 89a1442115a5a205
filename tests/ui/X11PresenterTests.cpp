// The X11 presenter on a private Xvfb display that the test starts (output
// to a file) and stops by pid.
#include "ClickCounter.h"
#include "GalleryScene.h"
#include "TempDir.h"
#include "Xvfb.h"
#include "quenbry/platform/linux/X11Presenter.h"
#include "quenbry/runtime/MainLoop.h"
#include "quenbry/runtime/ManualClock.h"
#include "quenbry/ui/render/Renderer.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

// Last: Xlib defines macros (None, Bool) that clash with other headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace quenbry::platform::linuxos {
namespace {

using test::ClickCounter;

// Members are built in declaration order: dir before xvfb (its log path), clock before loop,
// metrics before context, and context before server. Reordering them would hand a constructor an
// object that does not exist yet.
class X11PresenterTest : public ::testing::Test {
protected:
    test::TempDir dir;
    test::Xvfb xvfb{dir.file("xvfb.log")};
    runtime::ManualClock clock;
    runtime::MainLoop loop{clock};
    std::shared_ptr<const ui::FontMetrics> metrics = std::make_shared<ui::render::PangoTextMetrics>();
    ui::Context context{loop, metrics};
    ui::WindowServer server{context};

    // An ASSERT in SetUp ends the test before its body runs. On failure it prints the Xvfb log, so
    // a display that never came up shows why.
    void SetUp() override { ASSERT_TRUE(xvfb.ready()) << dir.read("xvfb.log"); }

    // Pixels of the root window, as 0xRRGGBB.
    std::vector<std::uint32_t> grab(Display* d, const ui::Rect& xRect) {
        // The rectangle is in X coordinates, with the origin at the top left. ZPixmap with
        // AllPlanes returns whole pixel values.
        XImage* image = XGetImage(d, DefaultRootWindow(d), static_cast<int>(xRect.minX()), static_cast<int>(xRect.minY()),
                                  static_cast<unsigned>(xRect.width()), static_cast<unsigned>(xRect.height()), AllPlanes, ZPixmap);
        std::vector<std::uint32_t> out;
        for (int y = 0; y < image->height; ++y) {
            for (int x = 0; x < image->width; ++x) {
                // Rows are appended top to bottom, so pixel (x, y) lands at index y*width+x. The
                // mask keeps only the low 24 colour bits.
                out.push_back(static_cast<std::uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFF);
            }
        }
        // The pixels are already copied into out, so the XImage can be freed.
        XDestroyImage(image);
        return out;
    }
};

TEST_F(X11PresenterTest, ShowsTheSamePixelsAsTheHeadlessRenderer) {
    std::string error;
    // Opening reports the Xvfb screen to the server, which the next line checks as 800x600.
    auto presenter = X11Presenter::open(server, metrics, xvfb.name().c_str(), error);
    ASSERT_NE(presenter, nullptr) << error;
    EXPECT_EQ(server.screens().at(0).frame, ui::Rect(0, 0, 800, 600));
    const auto gallery = ui::gallery::makeGallery(server);
    clock.advance(runtime::Seconds(1)); // past the shapes' appearing animation
    loop.runUntilIdle();
    // A nonzero id means the card was given an X window of its own.
    ASSERT_NE(presenter->nativeWindow(*gallery.card), 0u);

    Display* d = XOpenDisplay(xvfb.name().c_str());
    ASSERT_NE(d, nullptr);
    Window focusBefore;
    int revert;
    // Focus is recorded before grabbing so the test can show afterwards that presenting did not
    // move it.
    XGetInputFocus(d, &focusBefore, &revert);
    XSync(d, False);
    // The gallery's region (0, 0, 610, 320) is X's (0, 600 - 320).
    const auto shown = grab(d, {0, 280, 610, 320});
    ui::render::Renderer renderer(*metrics);
    // The renderer draws the same region at scale 1 over black, giving 610*320 pixels in the same
    // row order as grab.
    const auto expected = renderer.renderRegion(server, gallery.region, 1, ui::Color::black());
    if (const char* keep = std::getenv("QUENBRY_UI_SCREENSHOT")) {
        platform::Image screenshot{610, 320, {}};
        for (std::uint32_t p : shown) {
            // grab dropped the top byte, so each pixel is made opaque for the PNG.
            screenshot.pixels.push_back(0xFF000000 | p);
        }
        std::string writeError;
        EXPECT_TRUE(ui::render::writePng(screenshot, keep, writeError)) << writeError;
    }
    ASSERT_EQ(shown.size(), expected.pixels.size());
    std::size_t different = 0;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        // Without a compositor the screen holds the colour over black.
        const std::uint32_t p = expected.pixels[i] & 0xFFFFFF;
        // Shifts 0, 8 and 16 pick blue, green and red. Example: expected 0x102030 against shown
        // 0x112233 differs by 3 in blue, which is over the tolerance of 2, so the pixel counts.
        const auto channel = [](std::uint32_t v, int shift) { return static_cast<int>((v >> shift) & 255); };
        for (int shift : {0, 8, 16}) {
            if (std::abs(channel(p, shift) - channel(shown[i], shift)) > 2) {
                ++different;
                // The break counts a pixel once, however many of its channels differ.
                break;
            }
        }
    }
    EXPECT_EQ(different, 0u);
    Window focusAfter;
    XGetInputFocus(d, &focusAfter, &revert);
    EXPECT_EQ(focusAfter, focusBefore); // showing never takes focus
    XWindowAttributes attributes;
    XGetWindowAttributes(d, presenter->nativeWindow(*gallery.card), &attributes);
    // Override-redirect keeps the window manager from managing the window. Depth 32 leaves room
    // for an alpha channel.
    EXPECT_TRUE(attributes.override_redirect);
    EXPECT_EQ(attributes.depth, 32);
    XCloseDisplay(d);
}

TEST_F(X11PresenterTest, PointerEventsComeBackIntoTheModelAndIdleCostsNoFrames) {
    std::string error;
    auto presenter = X11Presenter::open(server, metrics, xvfb.name().c_str(), error);
    ASSERT_NE(presenter, nullptr) << error;
    // Model frames have their origin at the bottom left, as the X conversions below show.
    auto window = ui::Window::make(server, {50, 50, 100, 80});
    auto view = ClickCounter::make(context, {0, 0, 100, 80});
    window->setContentView(view);
    window->orderFront();
    loop.runUntilIdle();
    const auto frames = presenter->framesDrawn();
    EXPECT_GE(frames, 1u);

    Display* d = XOpenDisplay(xvfb.name().c_str());
    ASSERT_NE(d, nullptr);
    // Model (60, 70) is X (60, 600 - 70).
    XTestFakeMotionEvent(d, 0, 60, 530, CurrentTime);
    XTestFakeButtonEvent(d, 1, True, CurrentTime);
    XTestFakeButtonEvent(d, 1, False, CurrentTime);
    // XSync makes the server process the fake motion and clicks before the loop starts waiting.
    XSync(d, False);
    // At most 200 waits of 0.05 s, about 10 s in all, ending as soon as a press arrives.
    for (int i = 0; i < 200 && view->downs == 0; ++i) {
        loop.waitForPosted(runtime::Seconds(0.05)); // the reader thread posts the display's input
    }
    EXPECT_EQ(view->downs, 1);
    // (10, 20) is the model point (60, 70) minus the window origin (50, 50).
    EXPECT_EQ(view->last, (ui::Point{10, 20}));
    EXPECT_EQ(server.mouseLocation(), (ui::Point{60, 70}));

    // A window in front that ignores the mouse lets clicks through to
    // another application's window below it.
    const ::Window other = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 400, 300, 200, 0, 0, 0);
    // Selecting ButtonPress lets XCheckWindowEvent below see presses on this window.
    XSelectInput(d, other, ButtonPressMask);
    XMapWindow(d, other);
    XLowerWindow(d, other);
    XSync(d, False);
    auto overlay = ui::Window::make(server, {40, 40, 100, 100});
    auto overlayView = ClickCounter::make(context, {0, 0, 100, 100});
    overlay->setContentView(overlayView);
    overlay->setIgnoresMouseEvents(true);
    overlay->orderFront();
    // The point (45, 135) is inside the overlay (x 40–140, y 40–140) and left of the first window
    // (x from 50). In X it is (45, 465), inside other (x 0–300, y 400–600).
    loop.runUntilIdle();
    // Model (45, 135): on the overlay only, which is X (45, 465).
    XTestFakeMotionEvent(d, 0, 45, 465, CurrentTime);
    XTestFakeButtonEvent(d, 1, True, CurrentTime);
    XTestFakeButtonEvent(d, 1, False, CurrentTime);
    XSync(d, False);
    XEvent press;
    bool reached = false;
    for (int i = 0; i < 100 && !reached; ++i) {
        // The check does not block, so the loop alternates it with 0.02 s waits, up to 100 times.
        reached = XCheckWindowEvent(d, other, ButtonPressMask, &press) == True;
        loop.waitForPosted(runtime::Seconds(0.02));
    }
    EXPECT_TRUE(reached);
    EXPECT_EQ(overlayView->downs, 0);
    overlay->orderOut();
    XCloseDisplay(d);

    // Idle: nothing changed and nothing animates, so no frame is drawn.
    loop.runUntilIdle();
    const auto idleFrames = presenter->framesDrawn();
    clock.advance(runtime::Seconds(1));
    loop.runUntilIdle();
    // Advancing a second with nothing animating must leave the frame count unchanged.
    EXPECT_EQ(presenter->framesDrawn(), idleFrames);
    EXPECT_EQ(context.runningAnimations(), 0u);
    // An animation draws frames at its pace until it ends, then stops.
    context.runAnimationGroup([&](ui::Transaction& g) {
        g.duration = 0.5;
        window->animator().setFrameOrigin({300, 50});
    });
    clock.advance(runtime::Seconds(0.6));
    loop.runUntilIdle();
    const auto animated = presenter->framesDrawn();
    // At least 25 frames over the 0.5 s animation means a pace of at least 50 per second.
    EXPECT_GE(animated - idleFrames, 25u);
    clock.advance(runtime::Seconds(1));
    loop.runUntilIdle();
    // Once the animation has ended, at most one further frame is drawn.
    EXPECT_LE(presenter->framesDrawn() - animated, 1u);
}

} // namespace
} // namespace quenbry::platform::linuxos
