#pragma once

#include "KeyNames.h"

#include <optional>
#include <vector>

struct _XDisplay;

namespace quenbry::platform::linuxos {

// A copy of the display's keycode-to-keysym table (core protocol), read in
// one request.
class Keymap {
public:
    struct Place {
        unsigned keycode;
        bool shifted; // the keysym is the key's second (Shift) level
    };

    void load(_XDisplay* display);

    // Where `keysym` sits on the first two levels, preferring the unshifted
    // level and the lowest keycode.
    std::optional<Place> find(Keysym keysym) const;
    // The keysym of `keycode` at `level` (0 or 1); 0 when none.
    Keysym at(unsigned keycode, int level) const;
    // Keycodes with no keysym at all, free to bind.
    std::vector<unsigned> spareKeycodes() const;

    unsigned minKeycode() const { return min_; }
    unsigned maxKeycode() const { return max_; }
    int width() const { return width_; }
    // The full table from minKeycode(), width() keysyms per keycode.
    std::vector<Keysym>& table() { return table_; }

private:
    unsigned min_ = 0;
    unsigned max_ = 0;
    int width_ = 0;
    std::vector<Keysym> table_;
};

} // namespace quenbry::platform::linuxos
