#pragma once

#include "quenbry/platform/wayland/WaylandVirtualKeyboard.h"
#include "quenbry/runtime/MainLoop.h"

#include <memory>
#include <string>
#include <string_view>

namespace quenbry::platform::wayland {

// Push-to-talk and hotkey keys on sway, which gives no background client
// the keys the user types but runs key bindings and reports each one it runs
// to IPC subscribers. While this object lives, sway binds the press
// (`bindsym --no-repeat KEY nop quenbry-keys KEY down`) and the release
// (`bindsym --release ...`) of every modifier key a push-to-talk setting can
// name (left and right Shift, Control, Alt (Option; AltGr counts as the
// right one) and Super (Command)) and of F13 to F19 (by keysym, and by the
// keycodes of those keys, which common layouts give launcher keysyms). Each
// binding event becomes a key the keyboard observes (observeKey), on the main
// loop, so its global monitors see flags-changed events for the modifiers
// and key downs and ups for the function keys.
//
// What sway's bindings cannot give:
//   - a bare key's binding runs only while no other modifier is held: a
//     modifier pressed while another one is down is not seen, so chords of
//     modifiers are not reported;
//   - a release binding runs only when no other key was pressed while the
//     key was held: after typing with the key down its release is not seen,
//     and the key counts as down until it is pressed again (that press is
//     reported as the missed release, then the press);
//   - the bound key's own press and release no longer reach the focused
//     application (its modifier state still does: Shift held for push-to-talk
//     still capitalises), and nothing else can be withheld;
//   - Fn never reaches the compositor.
// Ordinary keys and combinations are never bound: sway would take them from
// applications.
//
// Bindings a crashed run left behind are replaced at start; all of ours are
// removed on destruction. A `swaymsg reload` drops run-time bindings: they
// are made again when sway reports the reload. When sway goes away the keys
// still down are released and nothing more arrives.
class SwayKeyBindings {
public:
    // The word every binding command carries after "nop".
    static constexpr std::string_view kMarker = "quenbry-keys";

    // Binds the keys on the sway whose IPC socket is `socketPath` ($SWAYSOCK
    // when empty) for `keyboard`, which must outlive the returned object.
    // When there is no sway or it refuses, logs one line saying that
    // push-to-talk and hotkeys are not available and returns null; the
    // keyboard keeps working without them.
    static std::unique_ptr<SwayKeyBindings> open(runtime::MainLoop& loop, WaylandVirtualKeyboard& keyboard,
                                                 const std::string& socketPath = {});
    ~SwayKeyBindings();
    SwayKeyBindings(const SwayKeyBindings&) = delete;
    SwayKeyBindings& operator=(const SwayKeyBindings&) = delete;

    struct State;

private:
    explicit SwayKeyBindings(std::shared_ptr<State> state);
    std::shared_ptr<State> state_;
};

} // namespace quenbry::platform::wayland
