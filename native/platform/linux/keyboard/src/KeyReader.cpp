#include "KeyReader.h"

#include "quenbry/text/Utf8.h"

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/keysym.h>

#include <cstring>

namespace quenbry::platform::linuxos {

std::uint64_t modifierFlagsOf(const Keymap& keymap, const std::set<unsigned>& pressed, bool capsLock) {
    std::uint64_t flags = capsLock ? eventflags::kAlphaShift : 0;
    for (unsigned keycode : pressed) {
        flags |= modifierFlagsForKeysym(keymap.at(keycode, 0));
    }
    return flags;
}

std::string charactersOf(Keysym keysym) {
    char32_t codePoint = 0;
    if (keysym == XK_Return || keysym == XK_KP_Enter) {
        codePoint = U'\r';
    } else if (keysym == XK_Tab) {
        codePoint = U'\t';
    } else if (keysym == XK_BackSpace) {
        codePoint = 0x08;
    } else if (keysym == XK_Escape) {
        codePoint = 0x1B;
    } else if ((keysym >= 0x20 && keysym <= 0x7E) || (keysym >= 0xA0 && keysym <= 0xFF)) {
        codePoint = static_cast<char32_t>(keysym);
    } else if ((keysym & 0xFF000000) == 0x01000000) {
        codePoint = static_cast<char32_t>(keysym & 0x00FFFFFF);
    }
    std::string out;
    if (codePoint != 0) {
        text::utf8::append(out, codePoint);
    }
    return out;
}

bool KeyReader::setup(Display* display, std::string& error) {
    int event = 0;
    int errorBase = 0;
    int major = 2;
    int minor = 2; // from 2.1 on, raw events arrive during other clients' grabs too
    if (!XQueryExtension(display, "XInputExtension", &opcode_, &event, &errorBase) ||
        XIQueryVersion(display, &major, &minor) != Success) {
        error = "the X display has no XInput 2 extension";
        return false;
    }
    int count = 0;
    if (XIDeviceInfo* devices = XIQueryDevice(display, XIAllDevices, &count)) {
        for (int i = 0; i < count; ++i) {
            if (devices[i].use == XISlaveKeyboard && std::strstr(devices[i].name, "XTEST") != nullptr) {
                xtestDevice_ = devices[i].deviceid;
            }
        }
        XIFreeDeviceInfo(devices);
    }
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_RawKeyPress);
    XISetMask(bits, XI_RawKeyRelease);
    XIEventMask mask{XIAllMasterDevices, sizeof bits, bits};
    XISelectEvents(display, DefaultRootWindow(display), &mask, 1);
    keymap_.load(display);
    return true;
}

std::uint64_t KeyReader::flagsOfPressedModifiers() const { return modifierFlagsOf(keymap_, pressed_, capsLock_); }

std::optional<RawKey> KeyReader::read(Display* display, XEvent& event) {
    if (event.type == MappingNotify) {
        XRefreshKeyboardMapping(&event.xmapping);
        keymap_.load(display);
        return std::nullopt;
    }
    if (event.type != GenericEvent || event.xcookie.extension != opcode_ || !XGetEventData(display, &event.xcookie)) {
        return std::nullopt;
    }
    const int type = event.xcookie.evtype;
    std::optional<RawKey> key;
    if (type == XI_RawKeyPress || type == XI_RawKeyRelease) {
        const auto* raw = static_cast<const XIRawEvent*>(event.xcookie.data);
        const auto keycode = static_cast<unsigned>(raw->detail);
        const bool press = type == XI_RawKeyPress;
        const Keysym base = keymap_.at(keycode, 0);
        const bool repeat = press && pressed_.contains(keycode);
        if (press) {
            pressed_.insert(keycode);
        } else {
            pressed_.erase(keycode);
        }
        InputEvent out;
        out.keyCode = keyCodeForKeysym(base);
        if (modifierFlagsForKeysym(base) != 0 || isCapsLock(base)) {
            if (isCapsLock(base) && press && !repeat) {
                capsLock_ = !capsLock_;
            }
            out.type = InputEventType::flagsChanged;
        } else {
            out.type = press ? InputEventType::keyDown : InputEventType::keyUp;
            out.isAutorepeat = repeat;
        }
        out.flags = flagsOfPressedModifiers();
        if (out.type != InputEventType::flagsChanged) {
            const bool shift = (out.flags & eventflags::kShift) != 0;
            const Keysym shifted = keymap_.at(keycode, 1);
            out.charactersIgnoringModifiers = charactersOf(base);
            out.characters = charactersOf(shift && shifted != NoSymbol ? shifted : base);
        }
        key = RawKey{out, keycode, raw->sourceid == xtestDevice_};
    }
    XFreeEventData(display, &event.xcookie);
    return key;
}

} // namespace quenbry::platform::linuxos
