// Push-to-talk and hotkey keys through the GlobalShortcuts portal, against a
// stand-in portal on the session's private bus (run inside
// scripts/wayland-session, which CTest does), and the choice between sway's
// bindings and the portal.
#include "ChildProcess.h"
#include "quenbry/platform/wayland/GlobalKeys.h"
#include "quenbry/platform/wayland/PortalShortcuts.h"
#include "quenbry/platform/wayland/WaylandVirtualKeyboard.h"
#include "quenbry/runtime/MainLoop.h"

#include <gmock/gmock.h>

#include <cstdlib>

namespace quenbry::platform::wayland {
namespace {

using namespace eventflags;
using ::testing::HasSubstr;

// These three bits select key down, key up and modifier changes for the global monitor.
constexpr InputEventMask kKeys = eventMaskBit(InputEventType::keyDown) | eventMaskBit(InputEventType::keyUp) |
                                 eventMaskBit(InputEventType::flagsChanged);

struct Seen {
    InputEventType type;
    std::uint16_t keyCode;
    std::uint64_t flags;
    // The defaulted equality lets whole vectors of events be compared at once.
    bool operator==(const Seen&) const = default;
};

// gtest calls this to print a Seen on a mismatch. std::dec restores the stream after the flags are
// printed in hex.
void PrintTo(const Seen& s, std::ostream* out) {
    *out << "{type " << static_cast<int>(s.type) << ", key " << s.keyCode << ", flags 0x" << std::hex << s.flags << std::dec << "}";
}

class PortalShortcutsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr) << "run inside scripts/wayland-session";
        std::string error;
        keyboard = WaylandVirtualKeyboard::open("", error);
        ASSERT_TRUE(keyboard) << error;
        // Every key event the mask selects is recorded in order into seen.
        keyboard->addGlobalMonitor(kKeys, [this](const InputEvent& e) { seen.push_back({e.type, e.keyCode, e.flags}); });
    }
    // This restores SWAYSOCK when withoutSway saved it, so later tests in the process see sway
    // again. If it was unset before, it stays unset.
    void TearDown() override {
        if (swaysock) {
            setenv("SWAYSOCK", swaysock->c_str(), 1);
        }
    }

    // sway's bindings are preferred while $SWAYSOCK is set.
    void withoutSway() {
        if (const char* value = std::getenv("SWAYSOCK")) {
            swaysock = value;
        }
        unsetenv("SWAYSOCK");
    }

    std::unique_ptr<test::ChildProcess> startPortal() {
        // The portal script runs under python3 with no extra environment.
        auto portal = std::make_unique<test::ChildProcess>("/usr/bin/python3", std::map<std::string, std::string>{},
                                                           std::vector<std::string>{QUENBRY_FAKE_SHORTCUTS_PORTAL});
        // EXPECT rather than ASSERT, because this returns a value. The portal is still returned if
        // "ready" never comes.
        EXPECT_EQ(portal->nextStdoutLine(std::chrono::seconds(10)), "ready") << portal->stderrText();
        return portal;
    }

    // The RealClock makes these real waits: 0.1 s slices up to a 5 s deadline. The result reports
    // whether count events arrived.
    bool waitForEvents(std::size_t count) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (seen.size() < count && std::chrono::steady_clock::now() < deadline) {
            loop.waitForPosted(runtime::Seconds(0.1));
        }
        return seen.size() >= count;
    }

    runtime::RealClock clock;
    runtime::MainLoop loop{clock};
    std::unique_ptr<WaylandVirtualKeyboard> keyboard;
    std::vector<Seen> seen;
    std::optional<std::string> swaysock;
};

TEST_F(PortalShortcutsTest, BindsAShortcutPerKeyAndReportsThePortalsActivationsAsKeys) {
    withoutSway();
    auto portal = startPortal();
    // With SWAYSOCK unset, the keys come from the portal that was just started.
    auto keys = openGlobalKeys(loop, *keyboard);
    ASSERT_NE(keys, nullptr);
    EXPECT_EQ(portal->nextStdoutLine(std::chrono::seconds(10)),
              "bound LeftCommand,RightCommand,LeftOption,RightOption,LeftControl,RightControl,LeftShift,RightShift,"
              "F13,F14,F15,F16,F17,F18,F19");
    // Only the portal's own signals count: another client's are passed over.
    for (const char* line : {"spoof F19", "activate RightOption", "activate F13", "deactivate RightOption", "deactivate F13",
                             "activate LeftShift"}) {
        portal->writeLine(line);
        // Each command is acknowledged with "sent" before the next one is written.
        ASSERT_EQ(portal->nextStdoutLine(std::chrono::seconds(10)), "sent");
    }
    // The spoofed signal adds nothing, so six commands give five events. RightOption, F13 and
    // LeftShift map to keys 61, 105 and 56.
    ASSERT_TRUE(waitForEvents(5));
    // LeftShift has been activated but not deactivated, so it is still down.
    EXPECT_TRUE(keyboard->isKeyDown(56));
    // Closing the session releases what is still down.
    keys.reset();
    EXPECT_EQ(portal->nextStdoutLine(std::chrono::seconds(10)), "closed");
    EXPECT_EQ(seen, (std::vector<Seen>{{InputEventType::flagsChanged, 61, kAlternate | kDeviceRightAlternate},
                                       {InputEventType::keyDown, 105, kAlternate | kDeviceRightAlternate},
                                       {InputEventType::flagsChanged, 61, 0},
                                       {InputEventType::keyUp, 105, 0},
                                       {InputEventType::flagsChanged, 56, kShift | kDeviceLeftShift},
                                       {InputEventType::flagsChanged, 56, 0}}));
}

TEST_F(PortalShortcutsTest, WithoutSwayOrAPortalItSaysSo) {
    withoutSway();
    std::string error;
    EXPECT_EQ(PortalShortcuts::open(loop, *keyboard, error), nullptr);
    // The portal opener alone gives only the portal reason.
    EXPECT_THAT(error, HasSubstr("no desktop portal offers global shortcuts"));
    ::testing::internal::CaptureStderr();
    // openGlobalKeys returns null as well. It logs both the missing SWAYSOCK and the missing
    // portal to stderr, and the capture checks that.
    EXPECT_EQ(openGlobalKeys(loop, *keyboard), nullptr);
    EXPECT_THAT(::testing::internal::GetCapturedStderr(),
                HasSubstr("[Keyboard] push-to-talk and hotkeys are not available on this compositor: SWAYSOCK is not set "
                          "and no desktop portal offers global shortcuts"));
}

} // namespace
} // namespace quenbry::platform::wayland
