/*
 * Turns key presses into events and routes each event through taps, then monitors, then the
 * frontmost application's record. The tap list is a shared vector owned by the keyboard. Each
 * EventTap handle holds the list weakly and its Tap strongly, so the handle and the keyboard may
 * be destroyed in either order. post defers delivery through the desktop's scheduler, holding
 * self_ only weakly. Modifier flags are never stored: each event recomputes them from keysDown_
 * and capsLock_.
 */
#include "quenbry/platform/sim/SimKeyboard.h"

#include <algorithm>

namespace quenbry::platform::sim {

namespace ef = eventflags;

namespace {

// Caps Lock's flag follows the capsLock_ toggle, not whether the key is held.
constexpr std::uint16_t kCapsLock = 57;

} // namespace

// The left and right keys of a modifier share its flag but set different device bits. Caps Lock
// and Fn set no device bit.
std::optional<SimModifierKey> simModifierKey(std::uint16_t keyCode) {
    switch (keyCode) {
    case 54: return SimModifierKey{ef::kCommand, ef::kDeviceRightCommand};
    case 55: return SimModifierKey{ef::kCommand, ef::kDeviceLeftCommand};
    case 56: return SimModifierKey{ef::kShift, ef::kDeviceLeftShift};
    case 57: return SimModifierKey{ef::kAlphaShift, 0};
    case 58: return SimModifierKey{ef::kAlternate, ef::kDeviceLeftAlternate};
    case 59: return SimModifierKey{ef::kControl, ef::kDeviceLeftControl};
    case 60: return SimModifierKey{ef::kShift, ef::kDeviceRightShift};
    case 61: return SimModifierKey{ef::kAlternate, ef::kDeviceRightAlternate};
    case 62: return SimModifierKey{ef::kControl, ef::kDeviceRightControl};
    case 63: return SimModifierKey{ef::kSecondaryFn, 0};
    default: return std::nullopt;
    }
}

// A tap starts disabled, so it sees no events until setEnabled(true). sequence records creation
// order, which deliver uses for routing.
struct SimKeyboard::Tap {
    EventTapLocation location;
    InputEventMask mask;
    EventTapCallback callback;
    std::uint64_t sequence;
    bool enabled = false;
};

namespace {

class SimEventTap final : public EventTap {
public:
    SimEventTap(std::weak_ptr<SimKeyboard::Taps> taps, std::shared_ptr<SimKeyboard::Tap> tap)
        : taps_(std::move(taps)), tap_(std::move(tap)) {}
    // Removes the tap from the keyboard's list only if the keyboard still exists. Otherwise the
    // lock fails and only the shared Tap is released.
    ~SimEventTap() override {
        tap_->enabled = false;
        if (auto taps = taps_.lock()) {
            std::erase(*taps, tap_);
        }
    }
    // Once the keyboard is gone, the tap can no longer be switched on.
    void setEnabled(bool enabled) override { tap_->enabled = enabled && !taps_.expired(); }
    bool isEnabled() const override { return tap_->enabled; }

private:
    std::weak_ptr<SimKeyboard::Taps> taps_;
    std::shared_ptr<SimKeyboard::Tap> tap_;
};

} // namespace

SimKeyboard::SimKeyboard(SimDesktop& desktop, int ownPid, const Accessibility* accessibility)
    : desktop_(desktop), ownPid_(ownPid), accessibility_(accessibility) {}

// Handles that outlive the keyboard still hold their Tap objects, and this leaves every one of
// them disabled.
SimKeyboard::~SimKeyboard() {
    for (const auto& tap : *taps_) {
        tap->enabled = false;
    }
}

std::unique_ptr<EventTap> SimKeyboard::createEventTap(EventTapLocation location, InputEventMask mask,
                                                      EventTapCallback callback) {
    // Returns null when the trust check fails. With no Accessibility object, creation is always
    // allowed.
    if (accessibility_ != nullptr && !accessibility_->isProcessTrusted()) {
        return nullptr;
    }
    // Sequences start at 1 and only increase, so a later tap always sorts ahead of an earlier one
    // at the same location.
    auto tap = std::make_shared<Tap>(Tap{location, mask, std::move(callback), ++tapSequence_});
    taps_->push_back(tap);
    return std::make_unique<SimEventTap>(taps_, tap);
}

int SimKeyboard::enabledTapCount() const {
    return static_cast<int>(std::ranges::count_if(*taps_, [](const auto& tap) { return tap->enabled; }));
}

std::uint64_t SimKeyboard::modifierFlags() const {
    // For example, with left Shift (56) and right Command (54) held, the flags are kShift |
    // kDeviceLeftShift | kCommand | kDeviceRightCommand, plus kAlphaShift while Caps Lock is
    // toggled on. Key 57 is skipped in the loop because holding it adds nothing.
    std::uint64_t flags = capsLock_ ? ef::kAlphaShift : 0;
    for (std::uint16_t key : keysDown_) {
        if (auto modifier = simModifierKey(key); modifier && key != kCapsLock) {
            flags |= modifier->flag | modifier->deviceBit;
        }
    }
    return flags;
}

// Global and local monitors draw ids from one counter that starts at 1, and ids are never reused.
SimKeyboard::MonitorId SimKeyboard::addGlobalMonitor(InputEventMask mask, GlobalHandler handler) {
    monitors_[nextMonitorId_] = Monitor{true, mask, std::move(handler), {}};
    return nextMonitorId_++;
}

SimKeyboard::MonitorId SimKeyboard::addLocalMonitor(InputEventMask mask, LocalHandler handler) {
    monitors_[nextMonitorId_] = Monitor{false, mask, {}, std::move(handler)};
    return nextMonitorId_++;
}

void SimKeyboard::removeMonitor(MonitorId id) { monitors_.erase(id); }

Workspace::ObserverId SimKeyboard::addReceiveListener(ReceiveListener listener) {
    receiveListeners_[nextListenerId_] = std::move(listener);
    return nextListenerId_++;
}

void SimKeyboard::removeReceiveListener(Workspace::ObserverId id) { receiveListeners_.erase(id); }

// Callers build the event after keysDown_ and capsLock_ change, so its flags show the state after
// the key.
InputEvent SimKeyboard::hardwareEvent(InputEventType type, std::uint16_t keyCode) const {
    InputEvent event;
    event.type = type;
    event.keyCode = keyCode;
    event.flags = modifierFlags();
    event.timestamp = desktop_.clock().now();
    return event;
}

// A modifier cannot go down twice, and each Caps Lock press flips the toggle. A second key-down of
// any other key is recorded as an auto-repeat, and the given characters fill both character
// fields.
SimKeyboard::Delivery SimKeyboard::keyDown(std::uint16_t keyCode, std::string characters) {
    const bool wasDown = keysDown_.contains(keyCode);
    if (simModifierKey(keyCode)) {
        if (wasDown) {
            throw SimError("key " + std::to_string(keyCode) + " is already down");
        }
        keysDown_.insert(keyCode);
        if (keyCode == kCapsLock) {
            capsLock_ = !capsLock_;
        }
        return deliver(hardwareEvent(InputEventType::flagsChanged, keyCode));
    }
    keysDown_.insert(keyCode);
    InputEvent event = hardwareEvent(InputEventType::keyDown, keyCode);
    event.charactersIgnoringModifiers = characters;
    event.characters = std::move(characters);
    event.isAutorepeat = wasDown;
    return deliver(std::move(event));
}

// Releasing a modifier yields flags-changed with that modifier's bits already cleared. The check
// fails for a key that was never pressed, or that was already released or missed.
SimKeyboard::Delivery SimKeyboard::keyUp(std::uint16_t keyCode) {
    if (!keysDown_.erase(keyCode)) {
        throw SimError("key " + std::to_string(keyCode) + " is not down");
    }
    if (keyCode == kCapsLock) {
        return {}; // Caps Lock reports its toggle when it goes down
    }
    return deliver(hardwareEvent(simModifierKey(keyCode) ? InputEventType::flagsChanged : InputEventType::keyUp, keyCode));
}

// Only the physical state changes. A later keyUp of this key throws, because the key is no longer
// down.
void SimKeyboard::missRelease(std::uint16_t keyCode) {
    if (!keysDown_.erase(keyCode)) {
        throw SimError("key " + std::to_string(keyCode) + " is not down");
    }
}

// Iterates over a snapshot, so taps that callbacks create or destroy do not disturb the loop. Taps
// created during it are not switched off. A callback that re-enables its own tap still counts
// toward the result.
int SimKeyboard::disableTaps(InputEventType reason) {
    InputEvent notice;
    notice.type = reason;
    notice.timestamp = desktop_.clock().now();
    int count = 0;
    const Taps snapshot = *taps_;
    for (const auto& tap : snapshot) {
        if (tap->enabled) {
            tap->enabled = false;
            ++count;
            tap->callback(notice); // the callback may switch it back on
        }
    }
    return count;
}

void SimKeyboard::post(const InputEvent& event) {
    InputEvent posted = event;
    posted.sourcePid = ownPid_;
    posted.timestamp = desktop_.clock().now();
    // Delivered as world events, so they arrive in order and also while the
    // poster sleeps on the clock waiting for their effect.
    desktop_.after(runtime::Seconds(0), [weak = std::weak_ptr<SimKeyboard*>(self_), posted] {
        if (auto self = weak.lock()) {
            (*self)->deliver(posted);
        }
    });
}

// A tap or a local monitor swallows the event by returning nullopt, and ends routing there. A
// returned event replaces the current one, so later stages see the rewrite.
SimKeyboard::Delivery SimKeyboard::deliver(InputEvent event) {
    // Taps in routing order: hardware level before session level, most
    // recently created first. The list may change while callbacks run.
    Taps order = *taps_;
    // Hid-level taps sort before taps at any other location, and within one location the higher
    // sequence, the newer tap, comes first.
    std::ranges::sort(order, [](const auto& a, const auto& b) {
        if (a->location != b->location) {
            return a->location == EventTapLocation::hid;
        }
        return a->sequence > b->sequence;
    });
    for (const auto& tap : order) {
        // Disabled taps, and taps whose mask lacks this event's type, are passed over.
        if (!tap->enabled || (tap->mask & event.maskBit()) == 0) {
            continue;
        }
        auto passed = tap->callback(event);
        if (!passed) {
            return {true, std::nullopt};
        }
        event = *passed;
    }

    // The frontmost application is read once, after the taps. It decides both the kind of monitor
    // and the recipient, even if a handler changes the frontmost application.
    const auto front = desktop_.workspace().frontmostApplication();
    const bool local = front && front->pid == ownPid_;
    // Ids are collected first because handlers may add or remove monitors. A monitor added during
    // delivery does not see this event.
    std::vector<MonitorId> ids;
    for (const auto& [id, monitor] : monitors_) {
        if (monitor.global != local && (monitor.mask & event.maskBit()) != 0) {
            ids.push_back(id);
        }
    }
    for (MonitorId id : ids) {
        const auto it = monitors_.find(id); // an earlier handler may have removed it
        if (it == monitors_.end()) {
            continue;
        }
        // A global handler cannot swallow or rewrite the event.
        if (it->second.global) {
            GlobalHandler handler = it->second.globalHandler;
            handler(event);
            continue;
        }
        LocalHandler handler = it->second.localHandler;
        auto passed = handler(event);
        if (!passed) {
            return {true, std::nullopt};
        }
        event = *passed;
    }

    // With no frontmost application, nothing is recorded, and the delivery reports neither
    // swallowed nor received.
    if (!front) {
        return {};
    }
    received_.push_back({front->pid, front->bundleIdentifier, event});
    // Iterates over a copy, so listeners removed by an earlier listener are skipped. Listeners
    // added during the loop wait for the next event.
    const auto listeners = receiveListeners_;
    for (const auto& [id, listener] : listeners) {
        if (receiveListeners_.contains(id)) {
            listener(*front, event);
        }
    }
    return {false, front->pid};
}

} // namespace quenbry::platform::sim
