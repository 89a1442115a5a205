#pragma once

#include "quenbry/platform/EventMonitors.h"
#include "quenbry/platform/InputEvent.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace quenbry::platform {

// Where an event tap sits in the event stream: at the hardware level (every
// event, before the window server routes it) or at the login session level.
// Hardware-level taps see an event before session-level ones.
enum class EventTapLocation { hid, session };

// An active event tap: its callback runs on the main thread for every event
// of its mask while it is enabled, before monitors and applications see the
// event, and may swallow it. When the system switches the tap off (its
// callback was too slow, or user input), the callback receives one event of
// type tapDisabledByTimeout or tapDisabledByUserInput; the tap stays off
// until setEnabled(true). Destroying the tap removes it.
class EventTap {
public:
    virtual ~EventTap() = default;
    virtual void setEnabled(bool enabled) = 0;
    virtual bool isEnabled() const = 0;
};

// Returns the event to pass it on (possibly changed) or nothing to swallow it.
// The return value for a tap-disabled notification is ignored.
using EventTapCallback = std::function<std::optional<InputEvent>(const InputEvent&)>;

// The keyboard of the desktop: taps, monitors, the physical key state and
// posting of synthetic events. Main thread only.
class Keyboard : public EventMonitors {
public:
    // Creates a tap, head-inserted (it sees events before the taps created
    // earlier at its location), disabled until setEnabled(true). Nothing when
    // the tap cannot be created (the process is not trusted for
    // accessibility, or the system refuses).
    virtual std::unique_ptr<EventTap> createEventTap(EventTapLocation location, InputEventMask mask,
                                                     EventTapCallback callback) = 0;

    // Physical state right now, as the hardware reports it (not the event
    // stream: a release that no one saw is already up here).
    virtual bool isKeyDown(std::uint16_t keyCode) const = 0;
    // The modifier flags word (device-independent and device-side bits).
    virtual std::uint64_t modifierFlags() const = 0;

    // Posts a synthetic event at the hardware level, in call order: taps,
    // monitors and the frontmost application see it as they would a key
    // stroke, with `sourcePid` set to this process. Only key events (type,
    // key code, flags, characters) are posted; the physical state does not
    // change.
    virtual void post(const InputEvent& event) = 0;
};

} // namespace quenbry::platform
