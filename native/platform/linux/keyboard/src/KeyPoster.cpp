#include "KeyPoster.h"

#include "quenbry/text/Utf8.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace quenbry::platform::linuxos {

KeyPoster::KeyPoster(Display* display) : display_(display) { keymap_.load(display_); }

void KeyPoster::add(const InputEvent& event) {
    if (event.type == InputEventType::keyDown && !event.characters.empty()) {
        const std::string_view text = event.characters;
        for (std::size_t offset = 0; offset < text.size();) {
            const auto decoded = text::utf8::decode(text, offset);
            items_.push_back({true, decoded.codePoint, {}});
            offset += decoded.length;
        }
        return;
    }
    if (event.type == InputEventType::keyUp && !event.characters.empty()) {
        return; // the key down already pressed and released every character
    }
    if (event.isKey()) {
        items_.push_back({false, 0, event});
    }
}

Keysym KeyPoster::keysymOf(const Item& item) const {
    if (item.isCharacter) {
        return keysymForCodePoint(item.codePoint);
    }
    return keysymForKeyCode(item.event.keyCode).value_or(0);
}

bool KeyPoster::bindNextBatch() {
    keymap_.load(display_);
    auto spare = keymap_.spareKeycodes();
    // Keysyms the batch needs that no key has yet, in order of first use.
    const auto collect = [&](std::vector<Keysym>& missing) {
        batch_ = 0;
        missing.clear();
        for (const auto& item : items_) {
            const Keysym keysym = keysymOf(item);
            const bool known = keysym == 0 || keymap_.find(keysym) || std::find(missing.begin(), missing.end(), keysym) != missing.end();
            if (!known) {
                if (missing.size() == spare.size()) {
                    break;
                }
                missing.push_back(keysym);
            }
            ++batch_;
        }
    };
    std::vector<Keysym> missing;
    collect(missing);
    if (batch_ < items_.size() && !bound_.empty()) {
        // Earlier bindings hold keycodes this batch could use.
        unbindAll();
        spare = keymap_.spareKeycodes();
        collect(missing);
    }
    if (batch_ == 0 && !items_.empty()) {
        batch_ = 1; // no keycode is free at all: typing it reports the loss
    }
    if (missing.empty()) {
        return false;
    }
    std::set<unsigned> changed;
    for (std::size_t i = 0; i < missing.size(); ++i) {
        const unsigned keycode = spare[i];
        for (int level = 0; level < keymap_.width(); ++level) {
            // The same keysym on both levels: a held Shift does not change it.
            keymap_.table()[(keycode - keymap_.minKeycode()) * keymap_.width() + level] = level < 2 ? missing[i] : NoSymbol;
        }
        changed.insert(keycode);
        bound_.insert(keycode);
    }
    writeKeycodes(changed);
    return true;
}

void KeyPoster::writeKeycodes(const std::set<unsigned>& keycodes) {
    if (keycodes.empty()) {
        return;
    }
    // One request over the whole range: one mapping change for clients to read.
    const unsigned first = *keycodes.begin();
    const unsigned last = *keycodes.rbegin();
    std::vector<KeySym> syms(keymap_.table().begin() + (first - keymap_.minKeycode()) * keymap_.width(),
                             keymap_.table().begin() + (last - keymap_.minKeycode() + 1) * keymap_.width());
    XChangeKeyboardMapping(display_, static_cast<int>(first), keymap_.width(), syms.data(), static_cast<int>(last - first + 1));
    XSync(display_, False);
}

bool KeyPoster::unbindAll() {
    if (bound_.empty()) {
        return false;
    }
    keymap_.load(display_);
    for (unsigned keycode : bound_) {
        for (int level = 0; level < keymap_.width(); ++level) {
            keymap_.table()[(keycode - keymap_.minKeycode()) * keymap_.width() + level] = NoSymbol;
        }
    }
    writeKeycodes(bound_);
    bound_.clear();
    keymap_.load(display_);
    return true;
}

std::size_t KeyPoster::strokeKey(unsigned keycode, bool press) {
    XTestFakeKeyEvent(display_, keycode, press ? True : False, CurrentTime);
    return 1;
}

std::size_t KeyPoster::typeItem(const Item& item) {
    const Keysym keysym = keysymOf(item);
    const auto place = keysym != 0 ? keymap_.find(keysym) : std::nullopt;
    if (!place) {
        std::fprintf(stderr, "[X11Keyboard] no key types keysym 0x%lx; skipped\n", keysym);
        return 0;
    }
    const auto shiftKey = keymap_.find(XK_Shift_L);
    std::size_t sent = 0;
    if (item.isCharacter) {
        const bool shift = place->shifted && shiftKey;
        if (shift) {
            sent += strokeKey(shiftKey->keycode, true);
        }
        sent += strokeKey(place->keycode, true);
        sent += strokeKey(place->keycode, false);
        if (shift) {
            sent += strokeKey(shiftKey->keycode, false);
        }
        return sent;
    }
    const InputEvent& event = item.event;
    if (event.type == InputEventType::flagsChanged) {
        const std::uint64_t flag = modifierFlagsForKeysym(keysym) & eventflags::kDeviceIndependentMask;
        const bool down = flag != 0 ? (event.flags & flag) != 0 : (event.flags & eventflags::kAlphaShift) != 0;
        return strokeKey(place->keycode, down);
    }
    if (event.type == InputEventType::keyUp) {
        return strokeKey(place->keycode, false);
    }
    // Modifiers of the flags are held around the press; Command is Control.
    std::vector<unsigned> held;
    const auto hold = [&](std::uint64_t flags, Keysym modifier) {
        if ((event.flags & flags) == 0) {
            return;
        }
        if (auto key = keymap_.find(modifier); key && std::find(held.begin(), held.end(), key->keycode) == held.end()) {
            held.push_back(key->keycode);
        }
    };
    hold(eventflags::kShift, XK_Shift_L);
    hold(eventflags::kControl | eventflags::kCommand, XK_Control_L);
    hold(eventflags::kAlternate, XK_Alt_L);
    for (unsigned keycode : held) {
        sent += strokeKey(keycode, true);
    }
    sent += strokeKey(place->keycode, true);
    for (auto it = held.rbegin(); it != held.rend(); ++it) {
        sent += strokeKey(*it, false);
    }
    return sent;
}

std::size_t KeyPoster::typeBatch() {
    std::size_t sent = 0;
    for (; batch_ > 0 && !items_.empty(); --batch_) {
        sent += typeItem(items_.front());
        items_.pop_front();
    }
    XSync(display_, False);
    return sent;
}

} // namespace quenbry::platform::linuxos
