/*
 * Tracks the push-to-talk key through one of two event paths, both feeding the same press logic.
 * That logic keeps isKeyPressed_ and fires onPress and onRelease once per change. With
 * accessibility trust, an event tap handler swallows the key's own events. Otherwise global and
 * local monitors watch passively, and a repeating timer polls the key state for releases.
 * Other-key monitors run in either case, and start() and update() rebuild everything through
 * stop(), so one tap, one monitor set and one timer exist at a time.
 */
#include "Input/PushToTalkMonitor.h"

namespace quenbry::widget {

using platform::EventTapLocation;
using platform::InputEvent;
using platform::InputEventType;
using platform::eventMaskBit;

namespace {

constexpr platform::InputEventMask kKeyDownUp = eventMaskBit(InputEventType::keyDown) | eventMaskBit(InputEventType::keyUp);
constexpr platform::InputEventMask kFlagsChanged = eventMaskBit(InputEventType::flagsChanged);
constexpr platform::InputEventMask kKeyDown = eventMaskBit(InputEventType::keyDown);

bool isTapDisabledNotice(const InputEvent& event) {
    return event.type == InputEventType::tapDisabledByTimeout || event.type == InputEventType::tapDisabledByUserInput;
}

} // namespace

PushToTalkMonitor::PushToTalkMonitor(platform::Keyboard* keyboard, const platform::Accessibility* accessibility,
                                     runtime::MainLoop& loop, LogFn log)
    : keyboard_(keyboard), accessibility_(accessibility), loop_(loop), log_(std::move(log)) {}

PushToTalkMonitor::~PushToTalkMonitor() { stop(); }

bool PushToTalkMonitor::isRunning() const {
    // The release poll alone does not count as running.
    return eventTap_ != nullptr || !globalMonitors_.empty() || !localMonitors_.empty() || !otherKeyMonitors_.empty();
}

void PushToTalkMonitor::call(const std::function<void()>& callback) const {
    if (callback) {
        callback();
    }
}

void PushToTalkMonitor::update(const PushToTalkKey& newKey) {
    if (newKey == key_) {
        return;
    }
    // Releasing before the switch keeps a listener from staying pressed for a key that is no
    // longer watched.
    if (isKeyPressed_) {
        isKeyPressed_ = false;
        stopReleasePolling();
        call(onRelease);
    }
    key_ = newKey;
    // Rebuilds from scratch because the tap's location and event mask depend on the key.
    start();
}

void PushToTalkMonitor::start() {
    stop();
    if (!startEventTap()) {
        log_("PushToTalk", "event tap unavailable, falling back to NSEvent monitors");
        startFallbackMonitors();
    }
    startOtherKeyMonitors();
}

void PushToTalkMonitor::stop() {
    if (eventTap_) {
        eventTap_->setEnabled(false);
        eventTap_.reset();
    }
    isConsumingEvents_ = false;
    // The lists fill only when keyboard_ is non-null, so empty lists never touch keyboard_.
    for (auto* list : {&globalMonitors_, &localMonitors_, &otherKeyMonitors_}) {
        for (auto id : *list) {
            keyboard_->removeMonitor(id);
        }
        list->clear();
    }
    stopReleasePolling();
    isKeyPressed_ = false;
}

bool PushToTalkMonitor::startEventTap() {
    if (keyboard_ == nullptr || accessibility_ == nullptr || !accessibility_->isProcessTrusted()) {
        return false;
    }
    const auto* modifier = key_.asModifier();
    platform::InputEventMask mask = kKeyDownUp;
    EventTapLocation location = EventTapLocation::session;
    if (modifier != nullptr) {
        mask = kFlagsChanged;
        // Only Fn without a device bit taps at the HID location; every other key, sided modifiers
        // included, taps at the session.
        const bool plainFn = modifier->cgMask == modifierflag::function && !modifier->deviceBit;
        location = plainFn ? EventTapLocation::hid : EventTapLocation::session;
    }
    eventTap_ = keyboard_->createEventTap(location, mask, [this](const InputEvent& event) -> std::optional<InputEvent> {
        // When the system disables the tap it sends this notice; the handler turns the tap back on
        // and lets the notice through.
        if (isTapDisabledNotice(event)) {
            if (eventTap_) {
                eventTap_->setEnabled(true);
            }
            return event;
        }
        return handleTapEvent(event);
    });
    if (!eventTap_) {
        return false;
    }
    eventTap_->setEnabled(true);
    // Set only once the tap exists and is enabled; this flag keeps release polling off on the tap
    // path.
    isConsumingEvents_ = true;
    return true;
}

// Precondition: key_ holds a Modifier, which handleTapEvent checks before calling.
bool PushToTalkMonitor::isPressedIn(std::uint64_t flags) const {
    const auto* modifier = key_.asModifier();
    if (modifier->deviceBit) {
        return (*modifier->deviceBit & flags) != 0;
    }
    return (flags & modifier->cgMask) == modifier->cgMask;
}

std::optional<InputEvent> PushToTalkMonitor::handleTapEvent(const InputEvent& event) {
    if (event.keyCode != key_.keyCode()) {
        return event;
    }
    if (key_.isModifier()) {
        if (event.type != InputEventType::flagsChanged) {
            return event;
        }
        updateKeyState(isPressedIn(event.flags));
        // Returning nothing swallows the event, so no application sees the key's own flag change.
        return std::nullopt;
    }
    if (event.type == InputEventType::keyUp) {
        updateKeyState(false);
        return std::nullopt;
    }
    if (event.type == InputEventType::keyDown) {
        // Autorepeats, and a key down while already pressed, are swallowed without a second
        // onPress.
        if (!event.isAutorepeat && !isKeyPressed_) {
            isKeyPressed_ = true;
            if (!isConsumingEvents_) {
                startReleasePolling();
            }
            call(onPress);
        }
        return std::nullopt;
    }
    // Other event types with the key's code pass through.
    return event;
}

void PushToTalkMonitor::updateKeyState(bool isPressed) {
    // Duplicate states are dropped, so each onPress is followed by at most one onRelease.
    if (isPressed == isKeyPressed_) {
        return;
    }
    isKeyPressed_ = isPressed;
    if (!isPressed) {
        stopReleasePolling();
        call(onRelease);
        return;
    }
    if (!isConsumingEvents_) {
        startReleasePolling();
    }
    call(onPress);
}

void PushToTalkMonitor::startFallbackMonitors() {
    if (keyboard_ == nullptr) {
        return;
    }
    const platform::InputEventMask mask = key_.isModifier() ? kFlagsChanged : kKeyDownUp;
    globalMonitors_.push_back(keyboard_->addGlobalMonitor(mask, [this](const InputEvent& event) { handleFallbackEvent(event); }));
    localMonitors_.push_back(keyboard_->addLocalMonitor(mask, [this](const InputEvent& event) {
        handleFallbackEvent(event);
        return std::optional<InputEvent>(event);
    }));
}

void PushToTalkMonitor::handleFallbackEvent(const InputEvent& event) {
    if (const auto* modifier = key_.asModifier()) {
        if (event.type != InputEventType::flagsChanged) {
            return;
        }
        // Without a device bit, the flag is read from any flagsChanged event. With one, only
        // events of the key's own code count, so the other key of the pair cannot press or release
        // it.
        if (!modifier->deviceBit) {
            updateKeyState((event.flags & modifier->nsFlag) == modifier->nsFlag);
        } else if (event.keyCode == modifier->keyCode) {
            updateKeyState((*modifier->deviceBit & event.flags) != 0);
        }
        return;
    }
    if (event.keyCode != key_.keyCode()) {
        return;
    }
    if (event.type == InputEventType::keyDown) {
        if (event.isAutorepeat || isKeyPressed_) {
            return;
        }
        isKeyPressed_ = true;
        startReleasePolling(); // the fallback never consumes events
        call(onPress);
    } else if (event.type == InputEventType::keyUp) {
        updateKeyState(false);
    }
}

void PushToTalkMonitor::startOtherKeyMonitors() {
    if (keyboard_ == nullptr) {
        return;
    }
    otherKeyMonitors_.push_back(
        keyboard_->addGlobalMonitor(kKeyDown, [this](const InputEvent& event) { handleOtherKeyDown(event); }));
    otherKeyMonitors_.push_back(keyboard_->addLocalMonitor(kKeyDown, [this](const InputEvent& event) {
        handleOtherKeyDown(event);
        return std::optional<InputEvent>(event);
    }));
}

void PushToTalkMonitor::handleOtherKeyDown(const InputEvent& event) {
    // Key strokes software posts (a paste shortcut, typed text) carry their
    // poster's pid and never interrupt a held key.
    if (isKeyPressed_ && event.keyCode != key_.keyCode() && !event.isAutorepeat && event.sourcePid == 0) {
        call(onOtherKeyDown);
    }
}

void PushToTalkMonitor::startReleasePolling() {
    // The guards make repeated calls harmless and keep polling off while the tap consumes events.
    if (isConsumingEvents_ || releasePollTimer_) {
        return;
    }
    // Checks every 0.12 seconds, about eight times a second, while the key is held.
    releasePollTimer_ = loop_.every(runtime::Seconds(kReleasePollInterval), [this] { pollForKeyRelease(); });
}

void PushToTalkMonitor::stopReleasePolling() {
    if (releasePollTimer_) {
        releasePollTimer_->cancel();
        releasePollTimer_.reset();
    }
}

void PushToTalkMonitor::pollForKeyRelease() {
    // The timer stops itself once an event has already reported the release.
    if (!isKeyPressed_) {
        stopReleasePolling();
        return;
    }
    bool stillDown = false;
    if (const auto* modifier = key_.asModifier()) {
        // The flag, not the side: either key of the pair keeps it down.
        stillDown = (keyboard_->modifierFlags() & modifier->cgMask) == modifier->cgMask;
    } else {
        stillDown = keyboard_->isKeyDown(key_.keyCode());
    }
    if (!stillDown) {
        updateKeyState(false);
    }
}

} // namespace quenbry::widget
