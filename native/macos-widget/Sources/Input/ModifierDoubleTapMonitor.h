#pragma once

#include "Input/HotkeySpecs.h"
#include "Input/ModifierEvents.h"

#include "quenbry/runtime/MainLoop.h"

#include <functional>
#include <memory>
#include <optional>
#include <set>

namespace quenbry::widget {

// Two presses of the same key within `maxTapInterval` (taps count at the
// press). A first press not followed by a second reports a single tap when
// the window closes, unless the key is still held then. Typing any key or
// involving another modifier discards the pending tap. Only watches.
class ModifierDoubleTapMonitor : public std::enable_shared_from_this<ModifierDoubleTapMonitor> {
public:
    static constexpr double kDistantPast = -62135596800.0; // year 1, in seconds since 1970

    ModifierDoubleTapMonitor(platform::Keyboard* keyboard, runtime::MainLoop& loop, const DoubleTapSpec& spec)
        : modifierFlag(spec.modifierFlag), keyCodes(spec.keyCodes), deviceBits(spec.deviceBits),
          maxTapInterval(spec.maxTapInterval), keyboard_(keyboard), loop_(loop) {}
    ~ModifierDoubleTapMonitor() { stop(); }

    // Runs on the main loop after the event handler returns.
    std::function<void()> onDoubleTap;
    // Runs from the window's timer.
    std::function<void()> onSingleTap;
    const std::uint64_t modifierFlag;
    const std::set<std::uint16_t> keyCodes;
    const std::uint64_t deviceBits; // 0: test the flag (Fn)
    const double maxTapInterval;

    void start();
    void stop();

    bool isModifierPressed = false;
    double lastTapAt = kDistantPast;
    std::optional<std::uint16_t> lastTapKeyCode;
    bool hasSingleTapTimer() const { return singleTapTimer_ != nullptr; }

private:
    void handleFlagsChanged(const platform::InputEvent& event);
    void discardPendingTap();

    platform::Keyboard* keyboard_;
    runtime::MainLoop& loop_;
    MonitorPair flagsMonitors_;
    MonitorPair keyMonitors_;
    runtime::WorkItemHandle singleTapTimer_;
};

} // namespace quenbry::widget
