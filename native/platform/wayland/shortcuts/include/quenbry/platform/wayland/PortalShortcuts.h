#pragma once

#include "quenbry/platform/wayland/WaylandVirtualKeyboard.h"
#include "quenbry/runtime/MainLoop.h"

#include <memory>
#include <string>

namespace quenbry::platform::wayland {

// Push-to-talk and hotkey keys through the GlobalShortcuts desktop portal
// (org.freedesktop.portal.GlobalShortcuts on the session bus), which
// desktops such as KDE Plasma offer: the program registers shortcuts and the
// user assigns their keys in the desktop's dialog; the portal then reports
// each shortcut's activation and deactivation (press and release).
//
// One shortcut per push-to-talk key ("RightOption", "LeftShift", ...,
// "F13" to "F19", as the settings name them; Fn has no key the desktop
// sees), each with that key as its preferred trigger. An activation becomes
// the key's press for the keyboard (observeKey) on the main loop, a
// deactivation its release. The session is created and bound on a thread of
// its own, so the dialog never holds up the caller; a refused or cancelled
// binding is logged and nothing arrives. The session is closed on
// destruction; keys still down are released then, or when the portal goes
// away.
class PortalShortcuts {
public:
    // Null (with `error`) when the session bus cannot be reached or no
    // portal there offers GlobalShortcuts. `keyboard` must outlive the
    // returned object.
    static std::unique_ptr<PortalShortcuts> open(runtime::MainLoop& loop, WaylandVirtualKeyboard& keyboard,
                                                 std::string& error);
    ~PortalShortcuts();
    PortalShortcuts(const PortalShortcuts&) = delete;
    PortalShortcuts& operator=(const PortalShortcuts&) = delete;

    struct State;

private:
    explicit PortalShortcuts(std::shared_ptr<State> state);
    std::shared_ptr<State> state_;
};

} // namespace quenbry::platform::wayland
