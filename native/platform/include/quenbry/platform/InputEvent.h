#pragma once

#include "quenbry/runtime/Clock.h"

#include <cstdint>
#include <optional>
#include <string>

namespace quenbry::platform {

// Event types with the window server's numbering, so masks are 1 << type
// (key-down and key-up 0xC00, flags-changed 0x1000).
enum class InputEventType : std::uint32_t {
    leftMouseDown = 1,
    leftMouseUp = 2,
    rightMouseDown = 3,
    rightMouseUp = 4,
    mouseMoved = 5,
    leftMouseDragged = 6,
    rightMouseDragged = 7,
    keyDown = 10,
    keyUp = 11,
    flagsChanged = 12,
    scrollWheel = 22,
    otherMouseDown = 25,
    otherMouseUp = 26,
    otherMouseDragged = 27,
    // Delivered to an event tap that the system switched off.
    tapDisabledByTimeout = 0xFFFFFFFE,
    tapDisabledByUserInput = 0xFFFFFFFF,
};

using InputEventMask = std::uint64_t;

constexpr InputEventMask eventMaskBit(InputEventType type) {
    const auto raw = static_cast<std::uint32_t>(type);
    return raw < 64 ? InputEventMask{1} << raw : 0;
}

// Modifier flags word: device-independent flags in the high bits, the
// device-side bits (which physical key of a pair) in the low bits.
namespace eventflags {
constexpr std::uint64_t kAlphaShift = 0x10000;
constexpr std::uint64_t kShift = 0x20000;
constexpr std::uint64_t kControl = 0x40000;
constexpr std::uint64_t kAlternate = 0x80000; // option
constexpr std::uint64_t kCommand = 0x100000;
constexpr std::uint64_t kNumericPad = 0x200000;
constexpr std::uint64_t kHelp = 0x400000;
constexpr std::uint64_t kSecondaryFn = 0x800000;
constexpr std::uint64_t kNonCoalesced = 0x100;

constexpr std::uint64_t kDeviceLeftControl = 0x1;
constexpr std::uint64_t kDeviceLeftShift = 0x2;
constexpr std::uint64_t kDeviceRightShift = 0x4;
constexpr std::uint64_t kDeviceLeftCommand = 0x8;
constexpr std::uint64_t kDeviceRightCommand = 0x10;
constexpr std::uint64_t kDeviceLeftAlternate = 0x20;
constexpr std::uint64_t kDeviceRightAlternate = 0x40;
constexpr std::uint64_t kDeviceRightControl = 0x2000;

// The device-independent part of a flags word.
constexpr std::uint64_t kDeviceIndependentMask = 0xFFFF0000;
} // namespace eventflags

// Scroll gesture phases (bit values, as the toolkit reports them).
enum class ScrollPhase : std::uint32_t {
    none = 0,
    began = 1,
    stationary = 2,
    changed = 4,
    ended = 8,
    cancelled = 16,
    mayBegin = 32,
};

// A point in global screen coordinates: points, origin at the bottom left of
// the main screen, y up.
struct EventLocation {
    double x = 0;
    double y = 0;
    bool operator==(const EventLocation&) const = default;
};

// One keyboard or mouse event, as taps and monitors see it and as posting
// creates it. Fields that do not apply to the type keep their defaults.
struct InputEvent {
    InputEventType type = InputEventType::keyDown;
    // Keys: the virtual key code (the product's key numbering: 63 is Fn,
    // 58 left option, 61 right option, 9 "v").
    std::uint16_t keyCode = 0;
    std::uint64_t flags = 0;
    // Text the key produces (UTF-8); for posted events, the Unicode string
    // attached to the event. Empty for modifiers and mouse events.
    std::string characters;
    std::string charactersIgnoringModifiers;
    bool isAutorepeat = false;
    // Process that posted the event; 0 for events from hardware.
    int sourcePid = 0;
    runtime::TimePoint timestamp{};
    // Mouse: where, which button (0 left, 1 right, 2 and up other), clicks.
    EventLocation location;
    int buttonNumber = 0;
    int clickCount = 0;
    // Scroll wheel: line deltas, precise (pixel) deltas when the device has
    // them, and the gesture and momentum phases.
    double deltaX = 0;
    double deltaY = 0;
    double scrollingDeltaX = 0;
    double scrollingDeltaY = 0;
    bool hasPreciseScrollingDeltas = false;
    ScrollPhase phase = ScrollPhase::none;
    ScrollPhase momentumPhase = ScrollPhase::none;

    bool isKey() const {
        return type == InputEventType::keyDown || type == InputEventType::keyUp || type == InputEventType::flagsChanged;
    }
    bool isMouse() const { return !isKey() && static_cast<std::uint32_t>(type) < 64; }
    InputEventMask maskBit() const { return eventMaskBit(type); }
};

} // namespace quenbry::platform
