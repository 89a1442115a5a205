#pragma once

#include "TestSupport.h"

#include "quenbry/platform/sim/SimAccessibility.h"
#include "quenbry/platform/sim/SimKeyboard.h"
#include "quenbry/runtime/MainLoop.h"
#include "quenbry/runtime/ManualClock.h"

#include <gtest/gtest.h>

namespace quenbry::test {

// Key codes the hotkey tests press.
namespace key {
inline constexpr std::uint16_t a = 0;
inline constexpr std::uint16_t c = 8;
inline constexpr std::uint16_t v = 9;
inline constexpr std::uint16_t rightCommand = 54;
inline constexpr std::uint16_t leftCommand = 55;
inline constexpr std::uint16_t leftShift = 56;
inline constexpr std::uint16_t capsLock = 57;
inline constexpr std::uint16_t leftOption = 58;
inline constexpr std::uint16_t rightShift = 60;
inline constexpr std::uint16_t rightOption = 61;
inline constexpr std::uint16_t fn = 63;
inline constexpr std::uint16_t f13 = 105;
} // namespace key

// A simulated desktop on the manual clock with an editor in front, the
// keyboard and the accessibility trust flag that gates its taps.
struct KeyboardWorld : ::testing::Test {
    static constexpr int kOwnPid = 42;
    static constexpr int kEditorPid = 501;

    runtime::ManualClock clock;
    runtime::MainLoop loop{clock};
    platform::sim::SimDesktop desktop{loop};
    platform::sim::SimAccessibility& accessibility =
        desktop.add(std::make_unique<platform::sim::SimAccessibility>(desktop));
    platform::sim::SimKeyboard& keyboard =
        desktop.add(std::make_unique<platform::sim::SimKeyboard>(desktop, kOwnPid, &accessibility));
    LogCapture logs;

    KeyboardWorld() { desktop.workspace().launch({"com.example.editor", "Editor", kEditorPid}, true); }

    void advance(double seconds) { clock.advance(runtime::Seconds(seconds)); }
    // Key codes the editor received, in order.
    std::vector<std::uint16_t> editorKeys() const {
        std::vector<std::uint16_t> keys;
        for (const auto& r : keyboard.received()) {
            keys.push_back(r.event.keyCode);
        }
        return keys;
    }
};

} // namespace quenbry::test
