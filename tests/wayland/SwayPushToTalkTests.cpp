// The widget's push-to-talk monitor on sway: the key's press and release
// come from sway's key bindings through the Wayland keyboard's monitors, and
// the monitor's release poll reads the observed key state. Run inside
// scripts/wayland-session, which CTest does.
#include "Input/PushToTalkMonitor.h"
#include "quenbry/platform/wayland/SwayKeyBindings.h"
#include "quenbry/platform/wayland/WaylandVirtualKeyboard.h"
#include "quenbry/runtime/MainLoop.h"
#include "quenbry/runtime/ManualClock.h"

#include <gtest/gtest.h>

namespace quenbry::platform::wayland {
namespace {

using namespace eventflags;

class SwayPushToTalkTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        keyboard = WaylandVirtualKeyboard::open("", error);
        ASSERT_TRUE(keyboard) << error;
        bindings = SwayKeyBindings::open(loop, *keyboard);
        ASSERT_TRUE(bindings);
    }

    // Runs posted work until `done` holds (a few seconds at most).
    bool waitUntil(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            loop.waitForPosted(runtime::Seconds(0.1));
        }
        return done();
    }

    void post(InputEventType type, std::uint16_t keyCode, std::uint64_t flags = 0) {
        InputEvent event;
        event.type = type;
        event.keyCode = keyCode;
        event.flags = flags;
        keyboard->post(event);
        ASSERT_TRUE(keyboard->sync());
    }

    runtime::ManualClock clock;
    runtime::MainLoop loop{clock};
    std::unique_ptr<WaylandVirtualKeyboard> keyboard;
    std::unique_ptr<SwayKeyBindings> bindings;
};

TEST_F(SwayPushToTalkTest, AModifierAndAFunctionKeyHeldAcrossReleasePollsAndThenReleased) {
    struct Case {
        const char* setting;
        InputEventType down;
        InputEventType up;
        std::uint16_t keyCode;
        std::uint64_t flags;
    };
    const Case cases[] = {
        {"RightOption", InputEventType::flagsChanged, InputEventType::flagsChanged, 61, kAlternate | kDeviceRightAlternate},
        {"F13", InputEventType::keyDown, InputEventType::keyUp, 105, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        widget::PushToTalkMonitor ptt(keyboard.get(), nullptr, loop, [](std::string_view, std::string_view) {});
        int down = 0;
        int up = 0;
        ptt.onPress = [&] { ++down; };
        ptt.onRelease = [&] { ++up; };
        ptt.update(*widget::PushToTalkKey::parse(c.setting));
        EXPECT_FALSE(ptt.isConsumingEvents()); // no tap on Wayland: global monitors

        post(c.down, c.keyCode, c.flags);
        ASSERT_TRUE(waitUntil([&] { return down == 1; }));
        // The poll for a missed release finds the key still down.
        clock.advance(runtime::Seconds(1));
        loop.runUntilIdle();
        EXPECT_TRUE(ptt.isKeyPressed());
        EXPECT_EQ(up, 0);

        post(c.up, c.keyCode, 0);
        ASSERT_TRUE(waitUntil([&] { return up == 1; }));
        EXPECT_EQ(down, 1);
    }
}

} // namespace
} // namespace quenbry::platform::wayland
