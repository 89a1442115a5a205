#pragma once

#include "Keymap.h"
#include "quenbry/platform/InputEvent.h"

#include <cstddef>
#include <deque>
#include <set>

struct _XDisplay;

namespace quenbry::platform::linuxos {

// Turns posted events into XTest key strokes on its own connection. Work is
// cut into batches whose missing keysyms fit the spare keycodes: bind a
// batch's keysyms (one keymap change), let clients see the new map, type it.
class KeyPoster {
public:
    explicit KeyPoster(_XDisplay* display);

    void add(const InputEvent& event);
    bool idle() const { return items_.empty(); }

    // Prepares the next batch; true when it changed the keymap, so clients
    // need a moment before the batch is typed.
    bool bindNextBatch();
    // Types the prepared batch; returns how many XTest key events it sent.
    std::size_t typeBatch();
    // Gives the spare keycodes back. True when the keymap changed.
    bool unbindAll();
    bool hasBindings() const { return !bound_.empty(); }

private:
    struct Item {
        bool isCharacter = false;
        char32_t codePoint = 0;
        InputEvent event;
    };

    Keysym keysymOf(const Item& item) const;
    void writeKeycodes(const std::set<unsigned>& keycodes);
    std::size_t strokeKey(unsigned keycode, bool press);
    std::size_t typeItem(const Item& item);

    _XDisplay* display_;
    Keymap keymap_;
    std::deque<Item> items_;
    std::size_t batch_ = 0;     // items at the front that the keymap is ready for
    std::set<unsigned> bound_;  // spare keycodes this poster bound
};

} // namespace quenbry::platform::linuxos
