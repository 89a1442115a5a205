#pragma once

#include "Input/PushToTalkKey.h"

#include "quenbry/platform/InputEvent.h"
#include "quenbry/platform/Keyboard.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

namespace quenbry::widget {

// Reading modifier events the way the tap, double-tap and chord monitors
// need them.
namespace modifierevents {

// With side bits, pressed when one of them is set; with none, when every bit
// of the flag is set among the device-independent flags.
inline bool isPressed(std::uint64_t flags, std::uint64_t modifierFlag, std::uint64_t deviceBits) {
    if (deviceBits != 0) {
        return (deviceBits & flags) != 0;
    }
    return ((flags & modifierflag::deviceIndependentMask) & modifierFlag) == modifierFlag;
}

// Another side modifier than our own is down, or Fn is down while we are not Fn.
inline bool isOtherModifierHeld(std::uint64_t flags, std::uint64_t modifierFlag, std::uint64_t ownDeviceBits) {
    if ((flags & ~ownDeviceBits & modifierflag::sideModifierMask) != 0) {
        return true;
    }
    return modifierFlag != modifierflag::function && (flags & modifierflag::function) != 0;
}

// An event's time stamp in seconds.
inline double seconds(const platform::InputEvent& event) {
    return std::chrono::duration<double>(event.timestamp.time_since_epoch()).count();
}

} // namespace modifierevents

// A global and a local monitor for the same events; the local one always
// passes the event on. Removed on remove() and on destruction.
class MonitorPair {
public:
    MonitorPair() = default;
    ~MonitorPair() { remove(); }
    MonitorPair(const MonitorPair&) = delete;
    MonitorPair& operator=(const MonitorPair&) = delete;

    void install(platform::Keyboard* keyboard, platform::InputEventMask mask,
                 std::function<void(const platform::InputEvent&)> handler) {
        remove();
        if (keyboard == nullptr) {
            return;
        }
        keyboard_ = keyboard;
        global_ = keyboard->addGlobalMonitor(mask, handler);
        local_ = keyboard->addLocalMonitor(mask, [handler](const platform::InputEvent& event) {
            handler(event);
            return std::optional<platform::InputEvent>(event);
        });
    }
    void remove() {
        if (keyboard_ != nullptr) {
            keyboard_->removeMonitor(global_);
            keyboard_->removeMonitor(local_);
        }
        keyboard_ = nullptr;
        global_ = local_ = 0;
    }
    bool isInstalled() const { return keyboard_ != nullptr; }

private:
    platform::Keyboard* keyboard_ = nullptr;
    platform::EventMonitors::MonitorId global_ = 0;
    platform::EventMonitors::MonitorId local_ = 0;
};

} // namespace quenbry::widget
