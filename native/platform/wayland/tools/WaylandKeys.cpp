// Drives the keyboard of a Wayland desktop from standard input, one command
// per line, through one virtual keyboard that lives as long as the program:
//   down <keysym>   presses a key (modifiers too: they are keys like any other)
//   up <keysym>     releases it
//   type <text>     types the rest of the line
// Keysyms are xkbcommon names ("Alt_R", "F13", "a"). Each command is answered
// with "ok" once the compositor has handled it, or "error: ..." on standard
// error (the program then goes on with the next line). Keys still down are
// released at exit.
#include "quenbry/platform/common/KeyNames.h"
#include "quenbry/platform/wayland/WaylandVirtualKeyboard.h"

#include <xkbcommon/xkbcommon.h>

#include <cstdio>
#include <iostream>
#include <set>
#include <string>

using namespace quenbry::platform;

namespace {

// The modifier keys pressed through this program and not yet released.
std::set<xkb_keysym_t> heldModifiers;

std::uint64_t heldFlags() {
    std::uint64_t flags = 0;
    for (const auto keysym : heldModifiers) {
        flags |= common::modifierFlagsForKeysym(keysym);
    }
    return flags;
}

std::string post(wayland::WaylandVirtualKeyboard& keyboard, const std::string& verb, const std::string& name) {
    const xkb_keysym_t keysym = xkb_keysym_from_name(name.c_str(), XKB_KEYSYM_NO_FLAGS);
    if (keysym == XKB_KEY_NoSymbol) {
        return "unknown keysym \"" + name + "\"";
    }
    InputEvent event;
    event.keyCode = common::keyCodeForKeysym(keysym);
    if (event.keyCode == common::kUnknownKeyCode) {
        return "\"" + name + "\" has no key code";
    }
    // Modifiers are pressed as keys too, so that compositor bindings on a
    // modifier alone see them; the flags are those held before the key.
    const bool down = verb == "down";
    event.type = down ? InputEventType::keyDown : InputEventType::keyUp;
    event.flags = heldFlags();
    if (common::modifierFlagsForKeysym(keysym) != 0) {
        if (down) {
            heldModifiers.insert(keysym);
        } else {
            heldModifiers.erase(keysym);
        }
    }
    keyboard.post(event);
    return {};
}

} // namespace

int main() {
    std::string error;
    auto keyboard = wayland::WaylandVirtualKeyboard::open("", error);
    if (!keyboard) {
        std::fprintf(stderr, "quenbry-wayland-keys: %s\n", error.c_str());
        return 1;
    }
    std::string line;
    while (std::getline(std::cin, line)) {
        const auto space = line.find(' ');
        const std::string verb = line.substr(0, space);
        const std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
        std::string failure;
        if (verb == "down" || verb == "up") {
            failure = post(*keyboard, verb, rest);
        } else if (verb == "type") {
            keyboard->type(rest);
        } else {
            failure = "unknown command \"" + verb + "\" (down, up or type)";
        }
        if (failure.empty() && !keyboard->sync()) {
            failure = "the compositor closed the connection";
        }
        if (failure.empty()) {
            std::cout << "ok" << std::endl;
        } else {
            std::cerr << "error: " << failure << std::endl;
        }
    }
    return 0;
}
