// The push-to-talk key: its monitor, the Fn capture monitor that stands in
// while the host suspends push-to-talk, and the gestures of the key.
#include "App/AppDelegate.h"
#include "Input/HotkeySpecs.h"
#include "Shared/TextUtil.h"

#include "quenbry/runtime/WorkItem.h"

namespace quenbry::widget {

namespace {

// Both are in seconds. A press still down after 0.22 s becomes a hold that starts push-to-talk.
// After a tap, a second press within 0.3 s forms a double tap.
constexpr double kFnHoldThreshold = 0.22;
constexpr double kFnSecondTapWindow = 0.3;

// The handle is reset as well as cancelled, so checks such as `if (fnHoldTimer)` in the release
// handler see no timer.
void cancel(runtime::WorkItemHandle& timer) {
    if (timer) {
        timer->cancel();
        timer.reset();
    }
}

} // namespace

void AppDelegate::configurePushToTalk() {
    using runtime::weakTask;
    const std::weak_ptr<AppDelegate> weak = weak_from_this();
    // Each callback holds only a weak reference, so key events arriving after the delegate is gone
    // are dropped.
    pushToTalkMonitor->onPress = weakTask(weak, [](AppDelegate& self) { self.handleFnGesturePress(); });
    pushToTalkMonitor->onRelease = weakTask(weak, [](AppDelegate& self) { self.handleFnGestureRelease(); });
    pushToTalkMonitor->onOtherKeyDown = weakTask(weak, [](AppDelegate& self) { self.handleFnGestureInterrupted(); });
    // The capture monitor reports an Fn press to the host as a captured key instead of recording.
    fnCaptureMonitor->onPress = weakTask(weak, [](AppDelegate& self) {
        self.send("widget-bridge:push-to-talk-captured", Payload{{"token", "Fn"}});
        self.logLine("push-to-talk capture: Fn");
    });
}

void AppDelegate::rebuildPushToTalkMonitor(const std::string& hotkey) {
    resetFnGestureState();
    // A hotkey that does not parse falls back to Fn, and an empty one is also logged as Fn.
    pushToTalkMonitor->update(PushToTalkKey::parse(hotkey).value_or(PushToTalkKey::fn()));
    // Stopping after the update keeps the rebuilt monitor idle while the host has push-to-talk
    // suspended.
    if (pushToTalkSuspended) {
        pushToTalkMonitor->stop();
    }
    logLine("push-to-talk key set to " + (hotkey.empty() ? std::string("Fn") : hotkey));
}

void AppDelegate::updatePushToTalkSuspension(bool suspended) {
    // Repeats are ignored, so shell states that restate the flag do not restart monitors. After a
    // change, exactly one of the two monitors runs.
    if (suspended == pushToTalkSuspended) {
        return;
    }
    pushToTalkSuspended = suspended;
    if (suspended) {
        pushToTalkMonitor->stop();
        fnCaptureMonitor->start();
        logLine("push-to-talk suspended");
    } else {
        fnCaptureMonitor->stop();
        pushToTalkMonitor->start();
        logLine("push-to-talk resumed");
    }
}

bool AppDelegate::isUnifiedTriggerKey() const {
    return widget::isUnifiedTriggerKey(configuredPrimaryHotkey, configuredPushToTalkHotkey);
}

// A press arms the hold timer; if it fires, the hold starts push-to-talk. A release before it
// fires is a tap, which either toggles recording at once (for "Single+" primaries) or waits for a
// second press.
void AppDelegate::handleFnGesturePress() {
    if (fnTapPending) {
        // The second press of a unified double tap.
        fnGestureCancelled = false;
        fnTapPending = false;
        cancel(fnSingleTapTimer);
        fnSecondTapActive = true;
        send("widget-bridge:toggle-recording");
        logLine("unified trigger double-tap \u2192 toggle recording");
        return;
    }
    // The cancel flag is cleared so this gesture's release is handled normally rather than
    // swallowed.
    fnGestureCancelled = false;
    if (currentPhase == BridgePhase::idle) {
        send("widget-bridge:push-to-talk-armed");
    }
    // Any earlier hold timer is cancelled before a fresh 0.22 s one is armed.
    fnGestureHolding = false;
    cancel(fnHoldTimer);
    fnHoldTimer = mainLoop_.after(runtime::Seconds(kFnHoldThreshold),
                                  runtime::weakTask(weak_from_this(), [](AppDelegate& self) { self.onFnHoldTimer(); }));
}

void AppDelegate::onFnHoldTimer() {
    fnHoldTimer.reset();
    fnGestureHolding = true;
    // Marking the key held stops syncPhaseState's safety release from ending the recording this
    // hold starts.
    isFnHeld = true;
    startFnPushToTalkIfAllowed();
}

void AppDelegate::handleFnGestureRelease() {
    // The release that follows an interruption is consumed, so a key chord never also counts as a
    // tap.
    if (fnGestureCancelled) {
        fnGestureCancelled = false;
        return;
    }
    if (fnGestureHolding) {
        fnGestureHolding = false;
        isFnHeld = false;
        if (fnPushToTalkActive) {
            fnPushToTalkActive = false;
            send("widget-bridge:stop-recording");
            logLine("unified trigger hold release \u2192 stop push-to-talk");
        }
        return;
    }
    // The toggle was already sent when the second tap was pressed, so its release does nothing
    // more.
    if (fnSecondTapActive) {
        fnSecondTapActive = false;
        return;
    }
    if (!fnHoldTimer) {
        return; // no press in progress (a re-key reports the release of a reset gesture)
    }
    cancel(fnHoldTimer);
    // A short tap means something only when the primary and push-to-talk keys are unified;
    // otherwise it is ignored.
    if (!isUnifiedTriggerKey()) {
        return;
    }
    if (trimWhitespace(configuredPrimaryHotkey).starts_with("Single+")) {
        send("widget-bridge:toggle-recording");
        logLine("unified trigger single tap \u2192 toggle recording");
        return;
    }
    // Example: a tap is released at t=0. A press before t=0.3 sees fnTapPending and toggles;
    // otherwise the timer fires.
    fnTapPending = true;
    cancel(fnSingleTapTimer);
    fnSingleTapTimer = mainLoop_.after(runtime::Seconds(kFnSecondTapWindow), runtime::weakTask(weak_from_this(), [](AppDelegate& self) {
                                           self.onFnSingleTapTimer();
                                       }));
}

void AppDelegate::onFnSingleTapTimer() {
    fnSingleTapTimer.reset();
    fnTapPending = false;
    // A lone tap only stops an ongoing recording; while idle it does nothing.
    if (currentPhase == BridgePhase::recording) {
        send("widget-bridge:stop-recording");
        logLine("unified trigger single tap \u2192 stop recording");
    }
}

// Another key during the gesture means a shortcut. The recording is cancelled, not stopped, and
// the next release is swallowed.
void AppDelegate::handleFnGestureInterrupted() {
    cancel(fnHoldTimer);
    cancel(fnSingleTapTimer);
    fnTapPending = false;
    fnSecondTapActive = false;
    fnGestureHolding = false;
    isFnHeld = false;
    if (fnPushToTalkActive) {
        fnPushToTalkActive = false;
        send("widget-bridge:cancel-recording");
        logLine("hold + other key \u2192 cancel recording (shortcut, not dictation)");
    }
    fnGestureCancelled = true;
}

void AppDelegate::startFnPushToTalkIfAllowed() {
    // Recording starts only from idle and at most once per hold.
    if (currentPhase != BridgePhase::idle || fnPushToTalkActive) {
        return;
    }
    fnPushToTalkActive = true;
    send("widget-bridge:start-recording", Payload{{"nativeTrigger", "fn_key"}});
    logLine("push-to-talk press");
}

// Unlike an interruption, this leaves isFnHeld and fnPushToTalkActive alone and does not swallow
// the next release.
void AppDelegate::resetFnGestureState() {
    cancel(fnHoldTimer);
    cancel(fnSingleTapTimer);
    fnGestureHolding = false;
    fnTapPending = false;
    fnSecondTapActive = false;
    fnGestureCancelled = false;
}

} // namespace quenbry::widget
