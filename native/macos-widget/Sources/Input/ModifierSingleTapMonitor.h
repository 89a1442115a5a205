#pragma once

#include "Input/HotkeySpecs.h"
#include "Input/ModifierEvents.h"

#include "quenbry/runtime/MainLoop.h"

#include <functional>
#include <memory>

namespace quenbry::widget {

// A short, clean tap of one modifier key: fires on the release of a press
// held at most `maxTapInterval`, with no other key typed and no other
// modifier involved. Only watches; never swallows.
class ModifierSingleTapMonitor : public std::enable_shared_from_this<ModifierSingleTapMonitor> {
public:
    ModifierSingleTapMonitor(platform::Keyboard* keyboard, runtime::MainLoop& loop, const SingleTapSpec& spec)
        : modifierFlag(spec.modifierFlag), keyCode(spec.keyCode), deviceBit(spec.deviceBit),
          maxTapInterval(spec.maxTapInterval), keyboard_(keyboard), loop_(loop) {}

    // Runs on the main loop after the event handler returns.
    std::function<void()> onSingleTap;
    const std::uint64_t modifierFlag;
    const std::uint16_t keyCode;
    const std::uint64_t deviceBit; // 0: test the flag (Fn)
    const double maxTapInterval;

    void start();
    void stop();

    bool isModifierPressed = false;
    bool isArmed = false;
    bool cancelled = false;
    double pressTimestamp = 0;

private:
    void handleFlagsChanged(const platform::InputEvent& event);

    platform::Keyboard* keyboard_;
    runtime::MainLoop& loop_;
    MonitorPair flagsMonitors_;
    MonitorPair keyMonitors_;
};

} // namespace quenbry::widget
