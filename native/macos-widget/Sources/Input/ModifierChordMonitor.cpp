/*
 * Installs a flags-changed monitor for one modifier chord and posts `onChord` to the main loop;
 * `start` removes any earlier monitor first.
 */
#include "Input/ModifierChordMonitor.h"

#include "quenbry/runtime/WorkItem.h"

namespace quenbry::widget {

using platform::InputEvent;
using platform::InputEventType;

void ModifierChordMonitor::start() {
    stop();
    flagsMonitors_.install(keyboard_, platform::eventMaskBit(InputEventType::flagsChanged),
                           [this](const InputEvent& event) { handleFlagsChanged(event); });
}

void ModifierChordMonitor::stop() {
    flagsMonitors_.remove();
    isEngaged = false;
}

// With the required keys Shift and Command: pressing both exactly engages the chord. Releasing
// either key fires the chord and disengages it. Adding any extra flag, Caps Lock for example,
// disengages it without firing.
void ModifierChordMonitor::handleFlagsChanged(const InputEvent& event) {
    const std::uint64_t flags = event.flags & modifierflag::deviceIndependentMask;
    if (flags == requiredFlags) {
        isEngaged = true;
    } else if ((flags & requiredFlags) != requiredFlags && isEngaged) {
        isEngaged = false;
        loop_.post(runtime::weakTask(weak_from_this(), [](ModifierChordMonitor& self) {
            if (self.onChord) {
                self.onChord();
            }
        }));
    } else if ((flags & ~requiredFlags) != 0) {
        isEngaged = false;
    }
}

} // namespace quenbry::widget
