#pragma once

#include "Input/HotkeySpecs.h"
#include "Input/ModifierEvents.h"

#include "quenbry/runtime/MainLoop.h"

#include <functional>
#include <memory>

namespace quenbry::widget {

// A chord of modifiers: fires when the first of its keys is released after
// exactly the required set was held. Any extra device-independent flag (Caps
// Lock included) prevents it; typed keys do not. Only watches.
class ModifierChordMonitor : public std::enable_shared_from_this<ModifierChordMonitor> {
public:
    ModifierChordMonitor(platform::Keyboard* keyboard, runtime::MainLoop& loop, const ChordSpec& spec)
        : requiredFlags(spec.requiredFlags), keyboard_(keyboard), loop_(loop) {}

    // Runs on the main loop after the event handler returns.
    std::function<void()> onChord;
    const std::uint64_t requiredFlags;

    void start();
    void stop();

    bool isEngaged = false;

private:
    void handleFlagsChanged(const platform::InputEvent& event);

    platform::Keyboard* keyboard_;
    runtime::MainLoop& loop_;
    MonitorPair flagsMonitors_;
};

} // namespace quenbry::widget
