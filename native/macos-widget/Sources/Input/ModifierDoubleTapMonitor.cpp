/*
 * Turns flagsChanged events for a set of key codes into double-tap and single-tap callbacks. A
 * first press records its time and key code and starts a timer of maxTapInterval. A second press
 * of the same key inside that window posts onDoubleTap and cancels the timer. A timer that runs
 * out reports onSingleTap. Any typed key clears the pending tap through the keyDown monitor.
 */
#include "Input/ModifierDoubleTapMonitor.h"

#include "quenbry/runtime/WorkItem.h"

namespace quenbry::widget {

using platform::InputEvent;
using platform::InputEventType;

void ModifierDoubleTapMonitor::start() {
    stop();
    flagsMonitors_.install(keyboard_, platform::eventMaskBit(InputEventType::flagsChanged),
                           [this](const InputEvent& event) { handleFlagsChanged(event); });
    keyMonitors_.install(keyboard_, platform::eventMaskBit(InputEventType::keyDown),
                         [this](const InputEvent&) { discardPendingTap(); });
}

void ModifierDoubleTapMonitor::stop() {
    flagsMonitors_.remove();
    keyMonitors_.remove();
    isModifierPressed = false;
    discardPendingTap();
}

void ModifierDoubleTapMonitor::discardPendingTap() {
    lastTapAt = kDistantPast;
    lastTapKeyCode.reset();
    if (singleTapTimer_) {
        singleTapTimer_->cancel();
        singleTapTimer_.reset();
    }
}

void ModifierDoubleTapMonitor::handleFlagsChanged(const InputEvent& event) {
    if (!keyCodes.contains(event.keyCode)) {
        return;
    }
    const bool pressed = modifierevents::isPressed(event.flags, modifierFlag, deviceBits);
    // Flag events that leave this key's state unchanged are ignored, so each press and release
    // counts once.
    if (pressed == isModifierPressed) {
        return;
    }
    isModifierPressed = pressed;
    if (!pressed) {
        return; // taps count at the press
    }
    if (modifierevents::isOtherModifierHeld(event.flags, modifierFlag, deviceBits)) {
        discardPendingTap();
        return;
    }
    const double now = modifierevents::seconds(event);
    // Example with maxTapInterval 0.3: a first press at 10.00 and a second at 10.25 give 0.25, a
    // double tap. A second press at 10.40 gives 0.40 and becomes a new first tap, as does a press
    // of a different key code from the set.
    if (lastTapKeyCode == event.keyCode && now - lastTapAt <= maxTapInterval) {
        discardPendingTap();
        // The callback is posted through a weak task, so it runs after this handler returns and is
        // skipped if the monitor is gone.
        loop_.post(runtime::weakTask(weak_from_this(), [](ModifierDoubleTapMonitor& self) {
            if (self.onDoubleTap) {
                self.onDoubleTap();
            }
        }));
        return;
    }
    lastTapAt = now;
    lastTapKeyCode = event.keyCode;
    if (singleTapTimer_) {
        singleTapTimer_->cancel();
    }
    // Replaces any earlier timer. When it fires with the key still held, the press is not a tap
    // and nothing is reported.
    singleTapTimer_ = loop_.after(runtime::Seconds(maxTapInterval), [this] {
        singleTapTimer_.reset();
        if (!isModifierPressed && onSingleTap) {
            onSingleTap();
        }
    });
}

} // namespace quenbry::widget
