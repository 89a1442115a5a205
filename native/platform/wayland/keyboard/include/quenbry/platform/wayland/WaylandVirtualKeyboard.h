#pragma once

#include "quenbry/platform/Keyboard.h"

#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace quenbry::platform::wayland {

// The keyboard of a Wayland desktop whose compositor offers the virtual
// keyboard protocol (wlroots compositors such as sway).
//
// One virtual keyboard lives as long as this object: a compositor gives a
// seat without a keyboard no focus at all, and a keyboard made per call
// loses the first keys while clients read its keymap. Its keymap is a US
// layout with spare keycodes; characters the layout lacks (accented
// letters, CJK, emoji) are bound to spare keycodes by sending a new keymap
// once before the keys that need them, as many at once as there are spare
// keycodes. Clients read the keymap and the keys in the order they were
// sent, so no pause is needed between them.
//
// Posting is synchronous and in call order: a key down that carries
// characters types them (each as a press and a release, with the modifier
// state each needs sent explicitly before it); one without characters
// presses the key its virtual key code names with the modifiers of its flags
// (Command is Control, the shortcut modifier on Linux), and a key up
// releases it. A flags-changed event sets the modifier state. Keys still
// down are released when the keyboard is destroyed.
//
// The protocol only sends: no monitor or tap ever sees a key (monitors are
// kept but never called, taps cannot be created), and the physical key
// state is unknown (no key is down, no flag is set).
class WaylandVirtualKeyboard final : public Keyboard {
public:
    // Null (with `error`) when the display cannot be reached or its
    // compositor offers no seat or no virtual keyboards. `displayName`
    // empty means $WAYLAND_DISPLAY.
    static std::unique_ptr<WaylandVirtualKeyboard> open(const std::string& displayName, std::string& error);
    ~WaylandVirtualKeyboard() override;
    WaylandVirtualKeyboard(const WaylandVirtualKeyboard&) = delete;
    WaylandVirtualKeyboard& operator=(const WaylandVirtualKeyboard&) = delete;

    // Types UTF-8 text: the same as posting one key down that carries it.
    void type(std::string_view text);
    // Waits until the compositor has handled everything sent so far; false
    // when the connection failed.
    bool sync();

    // EventMonitors
    MonitorId addGlobalMonitor(InputEventMask mask, GlobalHandler handler) override;
    MonitorId addLocalMonitor(InputEventMask mask, LocalHandler handler) override;
    void removeMonitor(MonitorId id) override;

    // Keyboard
    std::unique_ptr<EventTap> createEventTap(EventTapLocation location, InputEventMask mask,
                                             EventTapCallback callback) override;
    bool isKeyDown(std::uint16_t keyCode) const override;
    std::uint64_t modifierFlags() const override;
    void post(const InputEvent& event) override;

    struct Connection;

private:
    explicit WaylandVirtualKeyboard(std::unique_ptr<Connection> connection);
    std::unique_ptr<Connection> connection_;
    std::map<MonitorId, InputEventMask> monitors_;
    MonitorId nextMonitor_ = 1;
};

} // namespace quenbry::platform::wayland
