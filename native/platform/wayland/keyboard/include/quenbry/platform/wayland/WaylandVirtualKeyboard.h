#pragma once

#include "quenbry/platform/Keyboard.h"

#include <map>
#include <memory>
#include <set>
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
// releases it; keys outside the layout (F13 to F19) are bound to spare
// keycodes first. A flags-changed event presses or releases the modifier key
// it names, as a keyboard does (the key first, then the modifier state its
// flags give), and sets the modifier state. Keys still down are released
// when the keyboard is destroyed.
//
// The protocol only sends: the keyboard sees only the keys another source
// observed and passes to observeKey() (sway's key bindings or the
// GlobalShortcuts portal, see openGlobalKeys), and only global monitors get
// them. Local monitors are
// kept but never called (this process's windows never take keyboard focus)
// and taps cannot be created: no client can withhold a key from the focused
// application on Wayland. isKeyDown and modifierFlags report the observed
// keys; without a source no key is down and no flag is set.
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

    // A key press or release another source observed, at `when`: a modifier
    // key becomes a flags-changed event with the flags of the observed
    // modifiers still down, any other key a key down or up with those flags,
    // delivered at once to the global monitors of its type. A press of a key
    // already down, or a release of one that is not, changes nothing. Main
    // thread.
    void observeKey(std::uint16_t keyCode, bool down, runtime::TimePoint when);
    // Releases every observed key still down (in key code order), as when
    // the source stops.
    void releaseObservedKeys(runtime::TimePoint when);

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
    struct Monitor {
        InputEventMask mask;
        GlobalHandler global; // null for local monitors, which never see an event
    };

    std::unique_ptr<Connection> connection_;
    std::map<MonitorId, Monitor> monitors_;
    MonitorId nextMonitor_ = 1;
    std::set<std::uint16_t> observedDown_;
};

} // namespace quenbry::platform::wayland
