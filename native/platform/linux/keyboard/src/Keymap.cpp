#include "Keymap.h"

#include <X11/Xlib.h>

namespace quenbry::platform::linuxos {

void Keymap::load(Display* display) {
    int min = 0;
    int max = 0;
    XDisplayKeycodes(display, &min, &max);
    int width = 0;
    KeySym* syms = XGetKeyboardMapping(display, static_cast<KeyCode>(min), max - min + 1, &width);
    min_ = static_cast<unsigned>(min);
    max_ = static_cast<unsigned>(max);
    width_ = syms != nullptr ? width : 0;
    table_.assign(syms, syms + (syms != nullptr ? (max - min + 1) * width : 0));
    if (syms != nullptr) {
        XFree(syms);
    }
}

std::optional<Keymap::Place> Keymap::find(Keysym keysym) const {
    for (int level = 0; level < 2 && level < width_; ++level) {
        for (unsigned keycode = min_; keycode <= max_; ++keycode) {
            if (at(keycode, level) == keysym) {
                return Place{keycode, level == 1};
            }
        }
    }
    return std::nullopt;
}

Keysym Keymap::at(unsigned keycode, int level) const {
    if (keycode < min_ || keycode > max_ || level < 0 || level >= width_) {
        return 0;
    }
    return table_[(keycode - min_) * width_ + level];
}

std::vector<unsigned> Keymap::spareKeycodes() const {
    std::vector<unsigned> spare;
    for (unsigned keycode = min_; keycode <= max_ && width_ > 0; ++keycode) {
        bool empty = true;
        for (int level = 0; level < width_; ++level) {
            empty = empty && at(keycode, level) == NoSymbol;
        }
        if (empty) {
            spare.push_back(keycode);
        }
    }
    return spare;
}

} // namespace quenbry::platform::linuxos
