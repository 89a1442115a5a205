#pragma once

#include <cstdint>

namespace quenbry::ui {

// Shows a window server's visible windows on a real display (an X11 display,
// a Wayland compositor) and feeds its mouse events back into the server.
class Presenter {
public:
    virtual ~Presenter() = default;
    // Brings the display in line with the model and draws now.
    virtual void present() = 0;
    // Frames drawn so far (one per present() that drew a window).
    virtual std::uint64_t framesDrawn() const = 0;
    // What shows the windows, for the log ("X11", "layer-shell").
    virtual const char* kind() const = 0;
};

} // namespace quenbry::ui
