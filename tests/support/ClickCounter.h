#pragma once

// A view that counts the mouse presses and releases it gets and remembers
// where the last press landed, for tests of presenters feeding mouse events
// back into a window server.
#include "quenbry/ui/View.h"

#include <memory>

namespace quenbry::test {

class ClickCounter : public ui::View {
public:
    static std::shared_ptr<ClickCounter> make(ui::Context& c, const ui::Rect& f) { return ui::makeView<ClickCounter>(c, f); }
    int downs = 0;
    int ups = 0;
    ui::Point last; // in its window
    void mouseDown(const ui::MouseEvent& e) override {
        ++downs;
        last = e.locationInWindow;
    }
    void mouseUp(const ui::MouseEvent&) override { ++ups; }

protected:
    using View::View;
};

} // namespace quenbry::test
