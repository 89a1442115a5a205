// The widget's layer-shell presenter on sway (inside scripts/wayland-session,
// which CTest does): what it shows is read back with grim, and a GTK field
// keeps the keyboard while it shows. A compositor of the test's own, made
// with libwayland-server, stands for one without layer-shell (GNOME's mutter).
#include "BareCompositor.h"
#include "ClickCounter.h"
#include "TempDir.h"
#include "WaylandGtkApp.h"
#include "WaylandSeat.h"
#include "Xvfb.h"
#include "quenbry/platform/wayland/WaylandLayerPresenter.h"
#include "quenbry/platform/wayland/WaylandVirtualKeyboard.h"
#include "quenbry/platform/wayland/WidgetPresenter.h"
#include "quenbry/runtime/MainLoop.h"
#include "quenbry/runtime/ManualClock.h"
#include "quenbry/ui/Window.h"
#include "quenbry/ui/render/Renderer.h"

#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

#include <gtest/gtest.h>
#include <linux/input-event-codes.h>
#include <wayland-server.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <thread>

namespace quenbry::platform::wayland {
namespace {

// A screen region as grim captures it: 0xRRGGBB per pixel, rows top down.
struct Capture {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
};

// Screen pixels of the region (x, y from the top-left, as the compositor
// counts, in points), `scale` pixels per point, read with grim as PPM.
std::optional<Capture> grab(const test::TempDir& dir, int x, int y, int width, int height, int scale) {
    const std::string path = dir.file("shot.ppm");
    const std::string command = "grim -t ppm -s " + std::to_string(scale) + " -g '" + std::to_string(x) + "," + std::to_string(y) + " " +
                                std::to_string(width) + "x" + std::to_string(height) + "' " + path + " 2>" + dir.file("grim.log");
    width *= scale;
    height *= scale;
    if (std::system(command.c_str()) != 0) {
        ADD_FAILURE() << "grim failed: " << dir.read("grim.log");
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maxValue = 0;
    Capture capture;
    in >> magic >> capture.width >> capture.height >> maxValue;
    in.get(); // the one whitespace before the pixels
    if (magic != "P6" || maxValue != 255 || capture.width != width || capture.height != height) {
        ADD_FAILURE() << "unexpected capture " << magic << " " << capture.width << "x" << capture.height;
        return std::nullopt;
    }
    std::vector<unsigned char> bytes(static_cast<std::size_t>(width) * height * 3);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    for (std::size_t i = 0; i + 2 < bytes.size(); i += 3) {
        capture.pixels.push_back(static_cast<std::uint32_t>(bytes[i]) << 16 | static_cast<std::uint32_t>(bytes[i + 1]) << 8 | bytes[i + 2]);
    }
    return capture;
}

// Pixels whose channels differ from `expected` by more than 2.
std::size_t differing(const std::vector<std::uint32_t>& shown, const std::vector<std::uint32_t>& expected) {
    if (shown.size() != expected.size()) {
        return std::max(shown.size(), expected.size());
    }
    std::size_t count = 0;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        for (int shift : {0, 8, 16}) {
            if (std::abs(static_cast<int>((shown[i] >> shift) & 255) - static_cast<int>((expected[i] >> shift) & 255)) > 2) {
                ++count;
                break;
            }
        }
    }
    return count;
}

// A pointer of the seat, moved and clicked through wlr-virtual-pointer (the
// headless seat has no pointer until it exists).
class VirtualPointer {
public:
    bool open(std::string& error) {
        manager_ = static_cast<zwlr_virtual_pointer_manager_v1*>(
            connection_.open("", zwlr_virtual_pointer_manager_v1_interface, 1, "virtual pointer", error));
        if (manager_ == nullptr) {
            return false;
        }
        pointer_ = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(manager_, connection_.seat);
        return wl_display_roundtrip(connection_.display) >= 0;
    }
    ~VirtualPointer() {
        if (pointer_ != nullptr) {
            zwlr_virtual_pointer_v1_destroy(pointer_);
        }
        if (manager_ != nullptr) {
            zwlr_virtual_pointer_manager_v1_destroy(manager_);
        }
    }
    // A left click at (x, y) of the output, counted from its top-left corner.
    void click(int x, int y, const ui::Size& screen) {
        zwlr_virtual_pointer_v1_motion_absolute(pointer_, 0, static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y),
                                                static_cast<std::uint32_t>(screen.width), static_cast<std::uint32_t>(screen.height));
        zwlr_virtual_pointer_v1_frame(pointer_);
        for (auto state : {WL_POINTER_BUTTON_STATE_PRESSED, WL_POINTER_BUTTON_STATE_RELEASED}) {
            zwlr_virtual_pointer_v1_button(pointer_, 0, BTN_LEFT, state);
            zwlr_virtual_pointer_v1_frame(pointer_);
        }
        wl_display_roundtrip(connection_.display);
    }

private:
    WaylandSeat connection_;
    zwlr_virtual_pointer_manager_v1* manager_ = nullptr;
    zwlr_virtual_pointer_v1* pointer_ = nullptr;
};

using test::ClickCounter;

class WaylandLayerPresenterTest : public ::testing::Test {
protected:
    test::TempDir dir;
    runtime::ManualClock clock;
    runtime::MainLoop loop{clock};
    std::shared_ptr<const ui::FontMetrics> metrics = std::make_shared<ui::render::PangoTextMetrics>();
    ui::Context context{loop, metrics};
    ui::WindowServer server{context};

    // Runs the loop (the presenter's reader posts the compositor's events)
    // until `done` holds, for a few seconds at most.
    template <typename Done>
    bool pump(Done done) {
        for (int i = 0; i < 100 && !done(); ++i) {
            loop.waitForPosted(runtime::Seconds(0.05));
            loop.runUntilIdle();
        }
        return done();
    }

    // The screen region of a window (global frame, y up) in the compositor's
    // coordinates (y down) on the server's screen.
    std::array<int, 4> onScreen(const ui::Rect& frame) const {
        const double height = server.screens().at(0).frame.height();
        return {static_cast<int>(frame.minX()), static_cast<int>(height - frame.maxY()), static_cast<int>(frame.width()),
                static_cast<int>(frame.height())};
    }

    // Captures of the region until `matches` holds (the compositor shows a
    // commit with its next frame), a bounded number of times; the last one.
    template <typename Matches>
    std::optional<Capture> captureUntil(const ui::Rect& frame, Matches matches) {
        const auto [x, y, w, h] = onScreen(frame);
        const int scale = static_cast<int>(server.screens().at(0).backingScaleFactor);
        std::optional<Capture> capture;
        for (int i = 0; i < 50; ++i) {
            capture = grab(dir, x, y, w, h, scale);
            if (!capture || matches(*capture)) {
                break;
            }
            loop.waitForPosted(runtime::Seconds(0.02));
        }
        return capture;
    }

    // What the toolkit's renderer draws for the region over black at the
    // screen's scale, as 0xRRGGBB.
    std::vector<std::uint32_t> rendered(const ui::Rect& frame) {
        ui::render::Renderer renderer(*metrics);
        const auto image = renderer.renderRegion(server, frame, server.screens().at(0).backingScaleFactor, ui::Color::black());
        std::vector<std::uint32_t> pixels;
        for (std::uint32_t p : image.pixels) {
            pixels.push_back(p & 0xFFFFFF);
        }
        return pixels;
    }
};

TEST_F(WaylandLayerPresenterTest, ShowsWindowsOnTopWithoutTakingTheKeyboardAndWithdrawsThem) {
    std::string error;
    auto keyboard = WaylandVirtualKeyboard::open("", error);
    ASSERT_TRUE(keyboard) << error;
    auto app = test::WaylandGtkApp::start({"Gtk3", "3"});
    ASSERT_TRUE(app);
    auto presenter = WaylandLayerPresenter::open(server, metrics, "", error);
    ASSERT_NE(presenter, nullptr) << error;
    ASSERT_EQ(server.screens().size(), 1u);
    EXPECT_EQ(server.screens()[0].frame, ui::Rect(0, 0, 1280, 800)); // the session's output

    // An opaque window over the GTK application's window (sway tiles it over
    // the whole output), and one at the screen's top-left corner.
    const ui::Rect frame{300, 200, 160, 90};
    const ui::Rect moved{20, 690, 160, 90};
    ui::WindowStyle style;
    style.opaque = true;
    style.backgroundColor = ui::Color::rgb255(200, 40, 90);
    auto window = ui::Window::make(server, frame, style);
    window->setIgnoresMouseEvents(true);
    window->orderFront();
    loop.runUntilIdle();
    ASSERT_TRUE(pump([&] { return presenter->surfaceShown(*window); }));
    ASSERT_TRUE(presenter->sync());
    const auto expected = rendered(frame);
    // Where the window is not, no pixel has its colour: the application's
    // window (white, black text, a blue title) shows.
    const auto without = [](const std::vector<std::uint32_t>& colour) {
        return [colour](const Capture& c) { return differing(c.pixels, colour) == c.pixels.size(); };
    };
    auto shown = captureUntil(frame, [&](const Capture& c) { return differing(c.pixels, expected) == 0; });
    ASSERT_TRUE(shown);
    EXPECT_EQ(differing(shown->pixels, expected), 0u);
    EXPECT_GE(presenter->framesDrawn(), 1u);

    // The field keeps the keyboard: text typed now lands there exactly.
    keyboard->type("Ünïcode façade 👍 typed while the widget shows");
    EXPECT_EQ(app->textOnceTyped("Ünïcode façade 👍 typed while the widget shows", [&] { return keyboard->sync(); }),
              "Ünïcode façade 👍 typed while the widget shows");

    // Moving it moves the surface: its colour leaves the old place.
    window->setFrame(moved);
    loop.runUntilIdle();
    ASSERT_TRUE(presenter->sync());
    const auto movedExpected = rendered(moved);
    shown = captureUntil(moved, [&](const Capture& c) { return differing(c.pixels, movedExpected) == 0; });
    ASSERT_TRUE(shown);
    EXPECT_EQ(differing(shown->pixels, movedExpected), 0u);
    auto left = captureUntil(frame, without(expected));
    ASSERT_TRUE(left);
    EXPECT_TRUE(without(expected)(*left));

    // Hidden: the surface goes and the screen shows what lies below again.
    window->orderOut();
    loop.runUntilIdle();
    ASSERT_TRUE(presenter->sync());
    EXPECT_FALSE(presenter->surfaceShown(*window));
    left = captureUntil(moved, without(movedExpected));
    ASSERT_TRUE(left);
    EXPECT_TRUE(without(movedExpected)(*left));

    // Shown again, it gets a new surface; then nothing changes and nothing
    // animates, so no frame is drawn.
    window->orderFront();
    loop.runUntilIdle();
    ASSERT_TRUE(pump([&] { return presenter->surfaceShown(*window); }));
    loop.runUntilIdle();
    const auto idleFrames = presenter->framesDrawn();
    clock.advance(runtime::Seconds(1));
    loop.runUntilIdle();
    EXPECT_EQ(presenter->framesDrawn(), idleFrames);
    keyboard->type("!");
    EXPECT_EQ(app->textOnceTyped("Ünïcode façade 👍 typed while the widget shows!", [&] { return keyboard->sync(); }),
              "Ünïcode façade 👍 typed while the widget shows!");
}

TEST_F(WaylandLayerPresenterTest, PointerClicksComeBackIntoTheModelAndPassThroughSurfacesIgnoringThem) {
    std::string error;
    auto presenter = WaylandLayerPresenter::open(server, metrics, "", error);
    ASSERT_NE(presenter, nullptr) << error;
    // Another client's window server, whose window lies over this one's: a
    // click the compositor hands to the wrong client is lost to this one.
    ui::Context otherContext{loop, metrics};
    ui::WindowServer otherServer{otherContext};
    auto other = WaylandLayerPresenter::open(otherServer, metrics, "", error);
    ASSERT_NE(other, nullptr) << error;
    VirtualPointer pointer;
    ASSERT_TRUE(pointer.open(error)) << error;
    const ui::Size screen = server.screens().at(0).frame.size;
    // Two windows overlapping by 50 points; the one on top ignores the
    // mouse. sway keeps the layer surface made first on top.
    auto above = ui::Window::make(otherServer, {170, 100, 120, 80});
    auto aboveView = ClickCounter::make(otherContext, {0, 0, 120, 80});
    above->setContentView(aboveView);
    above->setIgnoresMouseEvents(true);
    above->orderFront();
    loop.runUntilIdle();
    ASSERT_TRUE(pump([&] { return other->surfaceShown(*above); }));
    ASSERT_TRUE(other->sync());
    auto below = ui::Window::make(server, {100, 100, 120, 80});
    auto belowView = ClickCounter::make(context, {0, 0, 120, 80});
    below->setContentView(belowView);
    below->orderFront();
    loop.runUntilIdle();
    ASSERT_TRUE(pump([&] { return presenter->surfaceShown(*below); }));
    ASSERT_TRUE(presenter->sync());

    // Model (130, 150) is the output's (130, 800 - 150), on `below` only.
    pointer.click(130, static_cast<int>(screen.height) - 150, screen);
    ASSERT_TRUE(pump([&] { return belowView->ups == 1; }));
    EXPECT_EQ(belowView->downs, 1);
    EXPECT_EQ(belowView->last, (ui::Point{30, 50}));
    EXPECT_EQ(server.mouseLocation(), (ui::Point{130, 150}));
    // Model (200, 120): on both; the click goes through `above` to `below`.
    pointer.click(200, static_cast<int>(screen.height) - 120, screen);
    ASSERT_TRUE(pump([&] { return belowView->ups == 2; }));
    EXPECT_EQ(belowView->last, (ui::Point{100, 20}));
    EXPECT_EQ(aboveView->downs, 0);
    // Once `above` takes the mouse, the same click reaches it instead.
    above->setIgnoresMouseEvents(false);
    other->present(); // the model notes no change for this
    ASSERT_TRUE(other->sync());
    pointer.click(200, static_cast<int>(screen.height) - 120, screen);
    ASSERT_TRUE(pump([&] { return aboveView->ups == 1; }));
    EXPECT_EQ(aboveView->last, (ui::Point{30, 20}));
    EXPECT_EQ(otherServer.mouseLocation(), (ui::Point{200, 120}));
    EXPECT_EQ(belowView->downs, 2);
}

// sway's output at scale 2 while it lives (logically 640 x 400), then at 1.
class ScaledOutput {
public:
    ScaledOutput() { ok_ = std::system("swaymsg -q output HEADLESS-1 scale 2") == 0; }
    ~ScaledOutput() { (void)std::system("swaymsg -q output HEADLESS-1 scale 1"); }
    bool ok() const { return ok_; }

private:
    bool ok_ = false;
};

TEST_F(WaylandLayerPresenterTest, DrawsAtTheOutputsScale) {
    std::string error;
    auto presenter = WaylandLayerPresenter::open(server, metrics, "", error);
    ASSERT_NE(presenter, nullptr) << error;
    ScaledOutput scaled;
    ASSERT_TRUE(scaled.ok());
    ASSERT_TRUE(pump([&] { return server.screens().at(0).backingScaleFactor == 2; }));
    EXPECT_EQ(server.screens().at(0).frame, ui::Rect(0, 0, 640, 400));
    // Half-point edges: drawn at 1 and enlarged they would be blurred.
    ui::WindowStyle style;
    style.opaque = true;
    style.backgroundColor = ui::Color::rgb255(250, 250, 250);
    const ui::Rect frame{200, 100, 60, 40};
    auto window = ui::Window::make(server, frame, style);
    auto content = ui::View::make(context, {0, 0, 60, 40});
    auto mark = ui::View::make(context, {10.5, 10.5, 20.5, 9.5});
    mark->layer().setBackgroundColor(ui::Color::rgb255(20, 90, 200));
    content->addSubview(mark);
    window->setContentView(content);
    window->orderFront();
    loop.runUntilIdle();
    ASSERT_TRUE(pump([&] { return presenter->surfaceShown(*window); }));
    ASSERT_TRUE(presenter->sync());
    const auto expected = rendered(frame);
    ASSERT_EQ(expected.size(), 120u * 80u);
    const auto shown = captureUntil(frame, [&](const Capture& c) { return differing(c.pixels, expected) == 0; });
    ASSERT_TRUE(shown);
    EXPECT_EQ(differing(shown->pixels, expected), 0u);
}

TEST_F(WaylandLayerPresenterTest, WithoutLayerShellOpensNothingAndTheWidgetFallsBackToX11) {
    test::BareCompositor compositor;
    ASSERT_FALSE(compositor.name().empty());
    const auto screensBefore = server.screens();
    std::string error;
    EXPECT_EQ(WaylandLayerPresenter::open(server, metrics, compositor.name(), error), nullptr);
    EXPECT_EQ(error, "the Wayland compositor offers no layer-shell (zwlr_layer_shell_v1)");
    EXPECT_EQ(server.screens(), screensBefore); // nothing touched

    error.clear();
    EXPECT_EQ(WaylandLayerPresenter::open(server, metrics, "no-such-wayland-display", error), nullptr);
    EXPECT_EQ(error, "cannot connect to the Wayland display \"no-such-wayland-display\"");

    // With neither display the widget cannot be shown; with an X display
    // (Xwayland on GNOME), it shows there.
    EXPECT_EQ(openWidgetPresenter(server, metrics, compositor.name(), ":no-such-x-display"), nullptr);
    test::Xvfb xvfb(dir.file("xvfb.log"));
    ASSERT_TRUE(xvfb.ready()) << dir.read("xvfb.log");
    auto fallback = openWidgetPresenter(server, metrics, compositor.name(), xvfb.name());
    ASSERT_NE(fallback, nullptr);
    EXPECT_STREQ(fallback->kind(), "X11");
    EXPECT_EQ(server.screens().at(0).frame, ui::Rect(0, 0, 800, 600)); // the X screen

    // On sway the layer surfaces win.
    auto layer = openWidgetPresenter(server, metrics, "", xvfb.name());
    ASSERT_NE(layer, nullptr);
    EXPECT_STREQ(layer->kind(), "layer-shell");
}

} // namespace
} // namespace quenbry::platform::wayland
