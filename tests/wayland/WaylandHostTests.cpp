// PlatformHost on a Wayland desktop: the keyboard and the clipboard are the
// compositor's, the applications the accessibility bus's, and the windows
// show on Xwayland when it runs.
#include "AccessibilityWaits.h"
#include "BareCompositor.h"
#include "MapEnvironment.h"
#include "TempDir.h"
#include "WaylandGtkApp.h"
#include "Xvfb.h"
#include "quenbry/platform/PlatformHost.h"
#include "quenbry/platform/common/LayeredWorkspace.h"
#include "quenbry/platform/linux/AtspiWorkspace.h"
#include "quenbry/platform/linux/X11Clipboard.h"
#include "quenbry/platform/linux/X11Keyboard.h"
#include "quenbry/platform/wayland/WaylandVirtualKeyboard.h"
#include "quenbry/platform/wayland/WlrDataControlClipboard.h"
#include "quenbry/runtime/MainLoop.h"
#include "quenbry/ui/WindowServer.h"

#include <gmock/gmock.h>

#include <chrono>
#include <map>
#include <vector>

namespace quenbry::platform {
namespace {

class WaylandHostTest : public ::testing::Test {
protected:
    runtime::RealClock clock;
    runtime::MainLoop loop{clock};
    std::map<std::string, std::string> env{{"WAYLAND_DISPLAY", std::getenv("WAYLAND_DISPLAY") ? std::getenv("WAYLAND_DISPLAY") : ""}};
    std::string error;

    std::unique_ptr<PlatformHost> make(PlatformNeeds needs) {
        return PlatformHost::fromEnvironment(
            loop, clock,
            test::mapEnvironment(env),
            error, needs);
    }
};

TEST_F(WaylandHostTest, AWaylandDisplayAloneGivesTheWholeDesktop) {
    ASSERT_FALSE(env["WAYLAND_DISPLAY"].empty()) << "run inside scripts/wayland-session";
    auto headless = make({});
    ASSERT_NE(headless, nullptr) << error;
    EXPECT_EQ(headless->kind(), "linux");
    EXPECT_EQ(headless->platform().keyboard, nullptr);

    const std::string wayland = env["WAYLAND_DISPLAY"];
    env["WAYLAND_DISPLAY"] = "wayland-none";
    EXPECT_EQ(make({.desktop = true}), nullptr);
    EXPECT_THAT(error, ::testing::HasSubstr("cannot connect to the Wayland display \"wayland-none\""));

    env["WAYLAND_DISPLAY"] = wayland;
    error.clear();
    auto host = make({.desktop = true});
    ASSERT_NE(host, nullptr) << error;
    auto* keyboard = dynamic_cast<wayland::WaylandVirtualKeyboard*>(host->platform().keyboard);
    ASSERT_NE(keyboard, nullptr);
    EXPECT_NE(dynamic_cast<wayland::WlrDataControlClipboard*>(host->platform().pasteboard), nullptr);
    // On sway: sway's window tree over the accessibility bus.
    ASSERT_NE(dynamic_cast<common::LayeredWorkspace*>(host->workspace()), nullptr);
    EXPECT_EQ(host->platform().workspace, host->workspace());
    ASSERT_NE(host->platform().windowServer, nullptr);
    // The windows are shown on the compositor's output through layer-shell.
    ASSERT_EQ(host->platform().windowServer->screens().size(), 1u);
    EXPECT_EQ(host->platform().windowServer->screens()[0].frame, ui::Rect(0, 0, 1280, 800));

    auto app = test::WaylandGtkApp::start({"Gtk3", "3"});
    ASSERT_TRUE(app);
    test::pressKey(*host->platform().keyboard, 4, eventflags::kShift); // H
    InputEvent typed;
    typed.type = InputEventType::keyDown;
    typed.characters = "ello wörld 👋";
    host->platform().keyboard->post(typed);
    // What a program that runs no main loop calls before it exits.
    EXPECT_EQ(app->textOnceTyped("Hello wörld 👋",
                                 [&host] {
                                     host->finishPosting();
                                     return true;
                                 }),
              "Hello wörld 👋");
    EXPECT_TRUE(test::eventually([&] {
        const auto front = host->workspace()->frontmostApplication();
        return front && front->pid == app->pid();
    }));
}

// With Xwayland beside the compositor nothing changes: the applications
// still come from sway's tree and the accessibility bus, which see Wayland
// and X clients alike, and the windows from layer-shell (Xwayland only
// stands in where a compositor has none).
TEST_F(WaylandHostTest, WithXwaylandBesideItTheDesktopStaysTheCompositors) {
    const char* display = std::getenv("DISPLAY");
    ASSERT_NE(display, nullptr) << "run inside QUENBRY_WAYLAND_XWAYLAND=1 scripts/wayland-session";
    env["DISPLAY"] = display;
    auto host = make({.desktop = true});
    ASSERT_NE(host, nullptr) << error;
    EXPECT_NE(dynamic_cast<common::LayeredWorkspace*>(host->workspace()), nullptr);
    EXPECT_NE(dynamic_cast<wayland::WaylandVirtualKeyboard*>(host->platform().keyboard), nullptr);
    ASSERT_NE(host->platform().windowServer, nullptr);
    ASSERT_FALSE(host->platform().windowServer->screens().empty());
    EXPECT_EQ(host->platform().windowServer->screens().at(0).frame, ui::Rect(0, 0, 1280, 800));
}

// Only the program that asks for keys pressed anywhere (the widget) takes
// sway's key bindings; another program on the same desktop (textdrop, the
// addon) coming and going leaves them with it.
TEST_F(WaylandHostTest, GlobalKeysReachTheWidgetsMonitorsAndOutliveOtherPrograms) {
    auto widget = make({.desktop = true, .globalKeys = true});
    ASSERT_NE(widget, nullptr) << error;
    std::vector<std::uint64_t> flags;
    widget->platform().keyboard->addGlobalMonitor(eventMaskBit(InputEventType::flagsChanged),
                                                  [&flags](const InputEvent& e) { flags.push_back(e.flags); });
    std::string why;
    auto user = wayland::WaylandVirtualKeyboard::open("", why); // the user's keyboard
    ASSERT_TRUE(user) << why;
    const auto pressAndRelease = [&] {
        flags.clear();
        for (const std::uint64_t held : {eventflags::kAlternate | eventflags::kDeviceRightAlternate, std::uint64_t{0}}) {
            InputEvent event;
            event.type = InputEventType::flagsChanged;
            event.keyCode = 61; // Right Option
            event.flags = held;
            user->post(event);
        }
        user->sync();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (flags.size() < 2 && std::chrono::steady_clock::now() < deadline) {
            loop.waitForPosted(runtime::Seconds(0.1));
            loop.runUntilIdle();
        }
        return flags;
    };
    const std::vector<std::uint64_t> downThenUp{eventflags::kAlternate | eventflags::kDeviceRightAlternate, 0};
    EXPECT_EQ(pressAndRelease(), downThenUp);

    make({.desktop = true}).reset(); // a textdrop run
    EXPECT_EQ(pressAndRelease(), downThenUp);
}

// A compositor without the wlroots protocols (GNOME's mutter, KDE's KWin
// lacks the virtual keyboard): its X display (Xwayland, here an Xvfb) stands
// in for the keyboard, the clipboard and the windows; without one the
// program cannot type at all and says so.
TEST_F(WaylandHostTest, WithoutTheWlrootsProtocolsTheXDisplayStandsIn) {
    test::BareCompositor compositor;
    ASSERT_FALSE(compositor.name().empty());
    env["WAYLAND_DISPLAY"] = compositor.name();
    EXPECT_EQ(make({.desktop = true}), nullptr);
    EXPECT_THAT(error, ::testing::HasSubstr("needs the compositor's virtual keyboard"));
    EXPECT_THAT(error, ::testing::HasSubstr("DISPLAY is not set"));

    test::TempDir dir;
    test::Xvfb xvfb(dir.file("xvfb.log"));
    ASSERT_TRUE(xvfb.ready()) << dir.read("xvfb.log");
    env["DISPLAY"] = xvfb.name();
    error.clear();
    auto host = make({.desktop = true, .globalKeys = true});
    ASSERT_NE(host, nullptr) << error;
    EXPECT_NE(dynamic_cast<linuxos::X11Keyboard*>(host->platform().keyboard), nullptr);
    EXPECT_NE(dynamic_cast<linuxos::X11Clipboard*>(host->platform().pasteboard), nullptr);
    EXPECT_NE(dynamic_cast<linuxos::AtspiWorkspace*>(host->workspace()), nullptr);
    ASSERT_EQ(host->platform().windowServer->screens().size(), 1u);
    EXPECT_EQ(host->platform().windowServer->screens()[0].frame, ui::Rect(0, 0, 800, 600)); // the X screen
    host->finishPosting(); // the X keyboard posts from the loop
}

TEST_F(WaylandHostTest, QuenbryPlatformSimWinsOverAWaylandDisplay) {
    env["QUENBRY_PLATFORM"] = "sim";
    auto host = make({.desktop = true});
    ASSERT_NE(host, nullptr) << error;
    EXPECT_EQ(host->kind(), "sim");
    EXPECT_EQ(dynamic_cast<wayland::WaylandVirtualKeyboard*>(host->platform().keyboard), nullptr);
}

} // namespace
} // namespace quenbry::platform
