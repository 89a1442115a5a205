/*
 * Reports a short tap of one modifier key from flagsChanged and keyDown events. A clean press arms
 * the monitor and records its time. A typed key or another modifier joining while armed sets
 * cancelled. The release fires onSingleTap only if the press is still armed and uncancelled, no
 * other modifier is held, and the release falls within maxTapInterval of the press.
 */
#include "Input/ModifierSingleTapMonitor.h"

#include "quenbry/runtime/WorkItem.h"

namespace quenbry::widget {

using platform::InputEvent;
using platform::InputEventType;

void ModifierSingleTapMonitor::start() {
    stop();
    flagsMonitors_.install(keyboard_, platform::eventMaskBit(InputEventType::flagsChanged),
                           [this](const InputEvent& event) { handleFlagsChanged(event); });
    keyMonitors_.install(keyboard_, platform::eventMaskBit(InputEventType::keyDown), [this](const InputEvent&) {
        if (isArmed) {
            cancelled = true;
        }
    });
}

void ModifierSingleTapMonitor::stop() {
    flagsMonitors_.remove();
    keyMonitors_.remove();
    isModifierPressed = false;
    isArmed = false;
    cancelled = false;
    pressTimestamp = 0;
}

void ModifierSingleTapMonitor::handleFlagsChanged(const InputEvent& event) {
    const bool otherHeld = modifierevents::isOtherModifierHeld(event.flags, modifierFlag, deviceBit);
    // Events of other keys matter only as a second modifier joining an armed press.
    if (event.keyCode != keyCode) {
        if (otherHeld && isArmed) {
            cancelled = true;
        }
        return;
    }
    const bool pressed = modifierevents::isPressed(event.flags, modifierFlag, deviceBit);
    if (pressed == isModifierPressed) {
        return;
    }
    isModifierPressed = pressed;
    if (pressed) {
        // A press made while another modifier is already down never arms.
        isArmed = !otherHeld;
        cancelled = false;
        if (!otherHeld) {
            pressTimestamp = modifierevents::seconds(event);
        }
        return;
    }
    // Example with maxTapInterval 0.3: a press at 5.0 released at 5.2 posts the tap; released at
    // 5.4, it does not.
    if (isArmed && !otherHeld && !cancelled && modifierevents::seconds(event) - pressTimestamp <= maxTapInterval) {
        loop_.post(runtime::weakTask(weak_from_this(), [](ModifierSingleTapMonitor& self) {
            if (self.onSingleTap) {
                self.onSingleTap();
            }
        }));
    }
    // Every release disarms, so the next press starts clean.
    isArmed = false;
    cancelled = false;
}

} // namespace quenbry::widget
