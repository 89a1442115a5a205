#pragma once

#include "quenbry/ui/WindowServer.h"

#include <wayland-client.h>

#include <cstdint>
#include <functional>
#include <optional>

namespace quenbry::platform::wayland {

// The seat's pointer over this client's surfaces, posted to the window
// server as mouse events at global coordinates (y up): enter and motion as
// moves (drags while a button is down), presses and releases of the left,
// right and other buttons, and wheel turns (Wayland counts about 10 per
// notch, down and right positive; the model one per notch, up and left).
// Takes the pointer when the seat gains one and lets it go when it loses it.
class SeatPointer {
public:
    // Where a surface shows, in points from the output's top-left corner.
    struct Placement {
        double left = 0;
        double top = 0;
        double screenHeight = 0;
    };
    // The placement of one of the client's surfaces; none for another one.
    using Locate = std::function<std::optional<Placement>(wl_surface*)>;

    // Owns `seat` (bound at version 1) from here on.
    SeatPointer(ui::WindowServer& server, wl_seat* seat, Locate locate);
    ~SeatPointer();
    SeatPointer(const SeatPointer&) = delete;
    SeatPointer& operator=(const SeatPointer&) = delete;

    // The surface goes: events no longer refer to it.
    void forget(wl_surface* surface);

private:
    void post(InputEventType type, const std::function<void(InputEvent&)>& fill = {});

    static void capabilities(void* data, wl_seat* seat, std::uint32_t capabilities);
    static void name(void*, wl_seat*, const char*) {}
    static void enter(void* data, wl_pointer*, std::uint32_t, wl_surface* surface, wl_fixed_t x, wl_fixed_t y);
    static void leave(void* data, wl_pointer*, std::uint32_t, wl_surface*);
    static void motion(void* data, wl_pointer*, std::uint32_t, wl_fixed_t x, wl_fixed_t y);
    static void button(void* data, wl_pointer*, std::uint32_t, std::uint32_t, std::uint32_t button, std::uint32_t state);
    static void axis(void* data, wl_pointer*, std::uint32_t, std::uint32_t axis, wl_fixed_t value);
    static void frame(void*, wl_pointer*) {}
    static void axisSource(void*, wl_pointer*, std::uint32_t) {}
    static void axisStop(void*, wl_pointer*, std::uint32_t, std::uint32_t) {}
    static void axisDiscrete(void*, wl_pointer*, std::uint32_t, std::int32_t) {}
    static const wl_seat_listener kSeatListener;
    static const wl_pointer_listener kPointerListener;

    ui::WindowServer& server_;
    wl_seat* seat_;
    Locate locate_;
    wl_pointer* pointer_ = nullptr;
    wl_surface* over_ = nullptr; // the surface the pointer is over
    double x_ = 0;               // its position there
    double y_ = 0;
    std::uint32_t buttonsDown_ = 0; // bit 0 left, bit 1 right
};

} // namespace quenbry::platform::wayland
