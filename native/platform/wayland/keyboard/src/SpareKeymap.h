#pragma once

#include "quenbry/platform/common/KeyNames.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

struct xkb_context;
struct xkb_keymap;

namespace quenbry::platform::wayland {

using common::Keysym;

// An xkb keymap for a virtual keyboard: a US layout whose keycodes below 256
// without symbols, or with only media and launcher keysyms, are spare, each
// able to carry one more keysym (an accented letter, an emoji) on a key of
// its own.
class SpareKeymap {
public:
    struct Place {
        std::uint32_t keycode; // xkb keycode (evdev code + 8)
        bool shifted;          // on the key's second (Shift) level
    };

    // Null (with `error`) when xkbcommon cannot compile the layout.
    static std::unique_ptr<SpareKeymap> create(std::string& error);
    ~SpareKeymap();
    SpareKeymap(const SpareKeymap&) = delete;
    SpareKeymap& operator=(const SpareKeymap&) = delete;

    // Binds exactly `extras` (at most spareCount(), none in the layout) to
    // spare keycodes, replacing the earlier binding. False when the keymap
    // would not compile; the earlier binding then stays.
    bool bind(const std::vector<Keysym>& extras);
    const std::vector<Keysym>& extras() const { return extras_; }
    std::size_t spareCount() const { return spare_.size(); }

    // Where `keysym` is typed: the layout's keys first (unshifted before
    // shifted, lowest keycode first), then the bound extras.
    std::optional<Place> find(Keysym keysym) const;
    bool inLayout(Keysym keysym) const;

    // The whole keymap as text, as a wl_keyboard keymap of format xkb_v1.
    const std::string& text() const { return text_; }

    // Modifier masks of this keymap.
    std::uint32_t shiftMask() const { return shift_; }
    std::uint32_t lockMask() const { return lock_; }
    std::uint32_t controlMask() const { return control_; }
    std::uint32_t altMask() const { return alt_; }

private:
    SpareKeymap() = default;

    xkb_context* context_ = nullptr;
    xkb_keymap* layout_ = nullptr;  // the US layout alone
    xkb_keymap* current_ = nullptr; // the layout with the extras
    std::string layoutText_;
    std::string text_;
    std::unordered_map<Keysym, Place> layoutPlaces_;
    std::vector<std::uint32_t> spare_;
    std::vector<Keysym> extras_;
    std::uint32_t shift_ = 0;
    std::uint32_t lock_ = 0;
    std::uint32_t control_ = 0;
    std::uint32_t alt_ = 0;
};

} // namespace quenbry::platform::wayland
