#include "quenbry/platform/wayland/WaylandVirtualKeyboard.h"

#include "SpareKeymap.h"
#include "WaylandSeat.h"
#include "quenbry/text/Utf8.h"
#include "virtual-keyboard-unstable-v1-client-protocol.h"

#include <wayland-client.h>
#include <xkbcommon/xkbcommon-keysyms.h>

#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <set>
#include <vector>

namespace quenbry::platform::wayland {

namespace {

// How long a full socket may stay full before the connection counts as
// stuck.
constexpr int kWriteTimeoutMs = 2000;

// Characters sent in one write: at most 88 bytes each (two key requests and
// two modifier changes), so a write stays within libwayland's 4 KiB buffer.
// Few large writes matter: the compositor passes the keys on to the focused
// client in as many writes as it read them in, and a client socket filled
// with many small writes overflows, which makes the compositor drop the
// client (libwayland before 1.22 has fixed-size buffers).
constexpr std::size_t kCharactersPerWrite = 32;

struct ModifierState {
    std::uint32_t depressed = 0;
    std::uint32_t locked = 0;
    bool operator==(const ModifierState&) const = default;
};

} // namespace

struct WaylandVirtualKeyboard::Connection : WaylandSeat {
    zwp_virtual_keyboard_manager_v1* manager = nullptr;
    zwp_virtual_keyboard_v1* keyboard = nullptr;
    std::unique_ptr<SpareKeymap> keymap;
    ModifierState sent;     // what the compositor was last told
    ModifierState base;     // what the last flags-changed event set
    std::set<std::uint32_t> down; // keycodes pressed and not yet released
    bool failed = false;

    ~Connection() {
        if (keyboard != nullptr) {
            zwp_virtual_keyboard_v1_destroy(keyboard);
        }
        if (manager != nullptr) {
            zwp_virtual_keyboard_manager_v1_destroy(manager);
        }
        if (display != nullptr) {
            wl_display_roundtrip(display); // the last keys and the destroy reach the compositor
        }
    }

    // Sends what the buffer holds, waiting while the socket is full:
    // libwayland gives up on a write that finds its buffer full.
    bool flush() {
        while (!failed) {
            if (wl_display_flush(display) >= 0) {
                return true;
            }
            if (errno != EAGAIN) {
                break;
            }
            pollfd fd{wl_display_get_fd(display), POLLOUT, 0};
            if (poll(&fd, 1, kWriteTimeoutMs) <= 0) {
                break;
            }
        }
        if (!failed) {
            std::fprintf(stderr, "[WaylandKeyboard] the connection to the compositor failed: %s\n", std::strerror(errno));
        }
        failed = true;
        return false;
    }

    bool sendKeymap() {
        const std::string& text = keymap->text();
        const int fd = memfd_create("quenbry-keymap", MFD_CLOEXEC);
        if (fd < 0) {
            return false;
        }
        const std::size_t size = text.size() + 1; // with the terminating NUL, as xkb_v1 keymaps are sent
        bool written = true;
        for (std::size_t offset = 0; offset < size && written;) {
            const ssize_t n = write(fd, text.c_str() + offset, size - offset);
            written = n > 0;
            offset += written ? static_cast<std::size_t>(n) : 0;
        }
        if (written) {
            zwp_virtual_keyboard_v1_keymap(keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd, static_cast<std::uint32_t>(size));
        }
        close(fd); // libwayland sent a duplicate
        return written && flush();
    }

    static std::uint32_t now() {
        using namespace std::chrono;
        return static_cast<std::uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
    }

    void setModifiers(ModifierState state) {
        if (state != sent) {
            zwp_virtual_keyboard_v1_modifiers(keyboard, state.depressed, 0, state.locked, 0);
            sent = state;
        }
    }

    void key(std::uint32_t keycode, bool press) {
        zwp_virtual_keyboard_v1_key(keyboard, now(), keycode - 8,
                                    press ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
        if (press) {
            down.insert(keycode);
        } else {
            down.erase(keycode);
        }
    }

    ModifierState modifiersOf(std::uint64_t flags) const {
        ModifierState state;
        if ((flags & eventflags::kShift) != 0) {
            state.depressed |= keymap->shiftMask();
        }
        if ((flags & (eventflags::kControl | eventflags::kCommand)) != 0) {
            state.depressed |= keymap->controlMask();
        }
        if ((flags & eventflags::kAlternate) != 0) {
            state.depressed |= keymap->altMask();
        }
        if ((flags & eventflags::kAlphaShift) != 0) {
            state.locked |= keymap->lockMask();
        }
        return state;
    }

    // Makes the keymap hold every keysym of `keysyms` from `begin` on that it
    // can, keeping bindings still in use; returns where the keysyms it
    // could not bind start (`begin` when even the first cannot be typed).
    std::size_t prepare(const std::vector<Keysym>& keysyms, std::size_t begin) {
        std::vector<Keysym> extras = keymap->extras();
        std::size_t end = begin;
        bool cleared = false;
        while (end < keysyms.size()) {
            const Keysym keysym = keysyms[end];
            if (keymap->inLayout(keysym) || std::find(extras.begin(), extras.end(), keysym) != extras.end()) {
                ++end;
            } else if (extras.size() < keymap->spareCount()) {
                extras.push_back(keysym);
                ++end;
            } else if (end == begin && !cleared) {
                extras.clear(); // the earlier bindings are of no use for what comes next
                cleared = true;
            } else {
                break;
            }
        }
        if (extras != keymap->extras()) {
            if (!keymap->bind(extras) || !sendKeymap()) {
                return begin;
            }
        }
        return end;
    }

    void typeKeysym(Keysym keysym) {
        const auto place = keymap->find(keysym);
        if (!place) {
            std::fprintf(stderr, "[WaylandKeyboard] no key types keysym 0x%lx; skipped\n", keysym);
            return;
        }
        // Exactly the level the keysym is on: no held Shift, no Caps Lock.
        setModifiers({place->shifted ? keymap->shiftMask() : 0, 0});
        key(place->keycode, true);
        key(place->keycode, false);
    }

    void type(std::string_view text) {
        std::vector<Keysym> keysyms;
        for (std::size_t offset = 0; offset < text.size();) {
            const auto decoded = text::utf8::decode(text, offset);
            keysyms.push_back(common::keysymForCodePoint(decoded.codePoint));
            offset += decoded.length;
        }
        for (std::size_t i = 0; i < keysyms.size() && !failed;) {
            const std::size_t end = prepare(keysyms, i);
            if (end == i) {
                std::fprintf(stderr, "[WaylandKeyboard] no spare keycode for keysym 0x%lx; skipped\n", keysyms[i]);
                ++i;
                continue;
            }
            for (; i < end && !failed; ++i) {
                typeKeysym(keysyms[i]);
                if ((i + 1) % kCharactersPerWrite == 0) {
                    flush();
                }
            }
        }
        setModifiers(base);
        flush();
    }

    // Where the key a virtual key code names is, binding it to a spare
    // keycode when the layout lacks it (F13 to F19).
    std::optional<SpareKeymap::Place> placeOf(std::uint16_t keyCode) {
        const auto keysym = common::keysymForKeyCode(keyCode);
        if (!keysym) {
            return std::nullopt;
        }
        if (!keymap->find(*keysym)) {
            prepare({*keysym}, 0);
        }
        return keymap->find(*keysym);
    }

    // A modifier key goes down or up before the modifier state changes, in
    // the order a keyboard reports them: compositors match their key
    // bindings against the modifiers held before the key.
    void setFlags(const InputEvent& event) {
        using namespace eventflags;
        constexpr std::uint64_t kSides = kDeviceLeftControl | kDeviceRightControl | kDeviceLeftShift | kDeviceRightShift |
                                         kDeviceLeftAlternate | kDeviceRightAlternate | kDeviceLeftCommand | kDeviceRightCommand;
        const auto keysym = common::keysymForKeyCode(event.keyCode);
        const std::uint64_t keyFlags = keysym ? common::modifierFlagsForKeysym(*keysym) : 0;
        const std::uint64_t side = keyFlags & kSides;
        if (side != 0) {
            // Flags without side bits name the key by its flag alone.
            const bool pressed = (event.flags & kSides) != 0 ? (event.flags & side) != 0
                                                             : (event.flags & keyFlags & kDeviceIndependentMask) != 0;
            if (const auto place = keymap->find(*keysym); place && down.contains(place->keycode) != pressed) {
                key(place->keycode, pressed);
            }
        }
        base = modifiersOf(event.flags);
        setModifiers(base);
        flush();
    }

    void press(const InputEvent& event) {
        const auto place = placeOf(event.keyCode);
        if (!place) {
            std::fprintf(stderr, "[WaylandKeyboard] no key for virtual key code %u; skipped\n", event.keyCode);
            return;
        }
        if (event.type == InputEventType::keyUp) {
            key(place->keycode, false);
        } else {
            setModifiers(modifiersOf(event.flags));
            key(place->keycode, true);
            setModifiers(base);
        }
        flush();
    }
};

WaylandVirtualKeyboard::WaylandVirtualKeyboard(std::unique_ptr<Connection> connection) : connection_(std::move(connection)) {}

WaylandVirtualKeyboard::~WaylandVirtualKeyboard() {
    if (!connection_->failed) {
        for (const std::uint32_t keycode : std::set<std::uint32_t>(connection_->down)) {
            connection_->key(keycode, false);
        }
        connection_->setModifiers({});
        connection_->flush();
    }
}

std::unique_ptr<WaylandVirtualKeyboard> WaylandVirtualKeyboard::open(const std::string& displayName, std::string& error) {
    auto connection = std::make_unique<Connection>();
    connection->keymap = SpareKeymap::create(error);
    if (!connection->keymap) {
        return nullptr;
    }
    connection->manager = static_cast<zwp_virtual_keyboard_manager_v1*>(connection->open(
        displayName, zwp_virtual_keyboard_manager_v1_interface, 1, "virtual keyboards (zwp_virtual_keyboard_manager_v1)", error));
    if (connection->manager == nullptr) {
        return nullptr;
    }
    connection->keyboard = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(connection->manager, connection->seat);
    if (!connection->sendKeymap() || wl_display_roundtrip(connection->display) < 0) {
        error = "the Wayland compositor refused a virtual keyboard";
        return nullptr;
    }
    return std::unique_ptr<WaylandVirtualKeyboard>(new WaylandVirtualKeyboard(std::move(connection)));
}

void WaylandVirtualKeyboard::type(std::string_view text) { connection_->type(text); }

bool WaylandVirtualKeyboard::sync() {
    return !connection_->failed && wl_display_roundtrip(connection_->display) >= 0;
}

void WaylandVirtualKeyboard::post(const InputEvent& event) {
    if (connection_->failed) {
        return;
    }
    if (event.type == InputEventType::keyDown && !event.characters.empty()) {
        connection_->type(event.characters);
    } else if (event.type == InputEventType::keyUp && !event.characters.empty()) {
        // the key down already pressed and released every character
    } else if (event.type == InputEventType::flagsChanged) {
        connection_->setFlags(event);
    } else if (event.isKey()) {
        connection_->press(event);
    }
}

EventMonitors::MonitorId WaylandVirtualKeyboard::addGlobalMonitor(InputEventMask mask, GlobalHandler handler) {
    monitors_[nextMonitor_] = {mask, std::move(handler)};
    return nextMonitor_++;
}

EventMonitors::MonitorId WaylandVirtualKeyboard::addLocalMonitor(InputEventMask mask, LocalHandler) {
    monitors_[nextMonitor_] = {mask, {}};
    return nextMonitor_++;
}

void WaylandVirtualKeyboard::removeMonitor(MonitorId id) { monitors_.erase(id); }

void WaylandVirtualKeyboard::observeKey(std::uint16_t keyCode, bool down, runtime::TimePoint when) {
    if (observedDown_.contains(keyCode) == down) {
        return;
    }
    if (down) {
        observedDown_.insert(keyCode);
    } else {
        observedDown_.erase(keyCode);
    }
    const auto keysym = common::keysymForKeyCode(keyCode);
    InputEvent event;
    if (keysym && common::modifierFlagsForKeysym(*keysym) != 0) {
        event.type = InputEventType::flagsChanged;
    } else {
        event.type = down ? InputEventType::keyDown : InputEventType::keyUp;
    }
    event.keyCode = keyCode;
    event.flags = modifierFlags();
    event.timestamp = when;
    std::vector<MonitorId> ids;
    for (const auto& [id, monitor] : monitors_) {
        if (monitor.global && (monitor.mask & event.maskBit()) != 0) {
            ids.push_back(id);
        }
    }
    for (const MonitorId id : ids) {
        if (auto it = monitors_.find(id); it != monitors_.end()) {
            GlobalHandler handler = it->second.global; // the handler may remove its monitor
            handler(event);
        }
    }
}

void WaylandVirtualKeyboard::releaseObservedKeys(runtime::TimePoint when) {
    for (const std::uint16_t keyCode : std::set<std::uint16_t>(observedDown_)) {
        observeKey(keyCode, false, when);
    }
}

std::unique_ptr<EventTap> WaylandVirtualKeyboard::createEventTap(EventTapLocation, InputEventMask, EventTapCallback) {
    return nullptr;
}

bool WaylandVirtualKeyboard::isKeyDown(std::uint16_t keyCode) const { return observedDown_.contains(keyCode); }

std::uint64_t WaylandVirtualKeyboard::modifierFlags() const {
    std::uint64_t flags = 0;
    for (const std::uint16_t keyCode : observedDown_) {
        if (const auto keysym = common::keysymForKeyCode(keyCode)) {
            flags |= common::modifierFlagsForKeysym(*keysym);
        }
    }
    return flags;
}

} // namespace quenbry::platform::wayland
