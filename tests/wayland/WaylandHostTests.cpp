// PlatformHost on a Wayland desktop: the keyboard and the clipboard are the
// compositor's, the rest comes from the X display beside it.
#include "TempDir.h"
#include "WaylandGtkApp.h"
#include "Xvfb.h"
#include "quenbry/platform/PlatformHost.h"
#include "quenbry/platform/wayland/WaylandVirtualKeyboard.h"
#include "quenbry/platform/wayland/WlrDataControlClipboard.h"
#include "quenbry/runtime/MainLoop.h"

#include <gmock/gmock.h>

#include <map>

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
            [this](const std::string& name) -> std::optional<std::string> {
                auto it = env.find(name);
                return it == env.end() ? std::nullopt : std::optional<std::string>(it->second);
            },
            error, needs);
    }
};

TEST_F(WaylandHostTest, AWaylandDisplayChoosesLinuxAndItsVirtualKeyboard) {
    ASSERT_FALSE(env["WAYLAND_DISPLAY"].empty()) << "run inside scripts/wayland-session";
    auto headless = make({});
    ASSERT_NE(headless, nullptr) << error;
    EXPECT_EQ(headless->kind(), "linux");
    EXPECT_EQ(headless->platform().keyboard, nullptr);

    // The applications and windows still come from the X display.
    EXPECT_EQ(make({.desktop = true}), nullptr);
    EXPECT_THAT(error, ::testing::HasSubstr("needs its X display (Xwayland)"));

    const std::string wayland = env["WAYLAND_DISPLAY"];
    env["WAYLAND_DISPLAY"] = "wayland-none";
    error.clear();
    EXPECT_EQ(make({.desktop = true}), nullptr);
    EXPECT_THAT(error, ::testing::HasSubstr("cannot connect to the Wayland display \"wayland-none\""));

    env["WAYLAND_DISPLAY"] = wayland;
    test::TempDir logs;
    test::Xvfb xvfb(logs.file("xvfb.log"));
    ASSERT_TRUE(xvfb.ready());
    env["DISPLAY"] = xvfb.name();
    auto host = make({.desktop = true});
    ASSERT_NE(host, nullptr) << error;
    auto* keyboard = dynamic_cast<wayland::WaylandVirtualKeyboard*>(host->platform().keyboard);
    ASSERT_NE(keyboard, nullptr);
    EXPECT_NE(dynamic_cast<wayland::WlrDataControlClipboard*>(host->platform().pasteboard), nullptr);
    EXPECT_NE(host->workspace(), nullptr);

    auto app = test::WaylandGtkApp::start();
    ASSERT_TRUE(app);
    test::pressKey(*host->platform().keyboard, 4, eventflags::kShift); // H
    InputEvent typed;
    typed.type = InputEventType::keyDown;
    typed.characters = "ello wörld 👋";
    host->platform().keyboard->post(typed);
    EXPECT_EQ(app->textOnceTyped("Hello wörld 👋", [keyboard] { return keyboard->sync(); }), "Hello wörld 👋");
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
