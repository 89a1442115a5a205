#pragma once

#include "quenbry/platform/wayland/WaylandVirtualKeyboard.h"
#include "quenbry/runtime/MainLoop.h"

#include <memory>

namespace quenbry::platform::wayland {

// Whatever reports the push-to-talk and hotkey keys to the keyboard; it
// stops on destruction.
class GlobalKeys {
public:
    virtual ~GlobalKeys() = default;
};

// The source of push-to-talk and hotkey keys on this Wayland desktop: sway's
// key bindings when $SWAYSOCK is set (SwayKeyBindings), otherwise the
// GlobalShortcuts portal (PortalShortcuts). When neither serves, one line
// "[Keyboard] push-to-talk and hotkeys are not available on this
// compositor: ..." is logged and nothing is returned; the keyboard keeps
// working without them. `keyboard` must outlive the returned object.
std::unique_ptr<GlobalKeys> openGlobalKeys(runtime::MainLoop& loop, WaylandVirtualKeyboard& keyboard);

} // namespace quenbry::platform::wayland
