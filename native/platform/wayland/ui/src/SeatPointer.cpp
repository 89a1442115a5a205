#include "SeatPointer.h"

#include <linux/input-event-codes.h>

namespace quenbry::platform::wayland {

const wl_seat_listener SeatPointer::kSeatListener{&SeatPointer::capabilities, &SeatPointer::name};
const wl_pointer_listener SeatPointer::kPointerListener{&SeatPointer::enter,      &SeatPointer::leave,    &SeatPointer::motion,
                                                        &SeatPointer::button,     &SeatPointer::axis,     &SeatPointer::frame,
                                                        &SeatPointer::axisSource, &SeatPointer::axisStop, &SeatPointer::axisDiscrete};

SeatPointer::SeatPointer(ui::WindowServer& server, wl_seat* seat, Locate locate)
    : server_(server), seat_(seat), locate_(std::move(locate)) {
    wl_seat_add_listener(seat_, &kSeatListener, this);
}

SeatPointer::~SeatPointer() {
    if (pointer_ != nullptr) {
        wl_pointer_destroy(pointer_);
    }
    wl_seat_destroy(seat_);
}

void SeatPointer::forget(wl_surface* surface) {
    if (over_ == surface) {
        over_ = nullptr;
    }
}

void SeatPointer::post(InputEventType type, const std::function<void(InputEvent&)>& fill) {
    if (over_ == nullptr) {
        return;
    }
    const auto placement = locate_(over_);
    if (!placement) {
        return;
    }
    InputEvent e;
    e.type = type;
    e.timestamp = server_.context().clock().now();
    e.location = {placement->left + x_, placement->screenHeight - (placement->top + y_)};
    if (fill) {
        fill(e);
    }
    server_.postEvent(e);
}

void SeatPointer::capabilities(void* data, wl_seat* seat, std::uint32_t capabilities) {
    auto* self = static_cast<SeatPointer*>(data);
    const bool hasPointer = (capabilities & WL_SEAT_CAPABILITY_POINTER) != 0;
    if (hasPointer && self->pointer_ == nullptr) {
        self->pointer_ = wl_seat_get_pointer(seat);
        wl_pointer_add_listener(self->pointer_, &kPointerListener, self);
    } else if (!hasPointer && self->pointer_ != nullptr) {
        wl_pointer_destroy(self->pointer_);
        self->pointer_ = nullptr;
        self->over_ = nullptr;
        self->buttonsDown_ = 0;
    }
}

void SeatPointer::enter(void* data, wl_pointer*, std::uint32_t, wl_surface* surface, wl_fixed_t x, wl_fixed_t y) {
    auto* self = static_cast<SeatPointer*>(data);
    self->over_ = surface;
    self->x_ = wl_fixed_to_double(x);
    self->y_ = wl_fixed_to_double(y);
    self->post(InputEventType::mouseMoved);
}

void SeatPointer::leave(void* data, wl_pointer*, std::uint32_t, wl_surface*) { static_cast<SeatPointer*>(data)->over_ = nullptr; }

void SeatPointer::motion(void* data, wl_pointer*, std::uint32_t, wl_fixed_t x, wl_fixed_t y) {
    auto* self = static_cast<SeatPointer*>(data);
    self->x_ = wl_fixed_to_double(x);
    self->y_ = wl_fixed_to_double(y);
    self->post((self->buttonsDown_ & 1) != 0   ? InputEventType::leftMouseDragged
               : (self->buttonsDown_ & 2) != 0 ? InputEventType::rightMouseDragged
                                               : InputEventType::mouseMoved);
}

void SeatPointer::button(void* data, wl_pointer*, std::uint32_t, std::uint32_t, std::uint32_t button, std::uint32_t state) {
    auto* self = static_cast<SeatPointer*>(data);
    const bool down = state == WL_POINTER_BUTTON_STATE_PRESSED;
    const std::uint32_t bit = button == BTN_LEFT ? 1 : button == BTN_RIGHT ? 2 : 0;
    self->buttonsDown_ = down ? self->buttonsDown_ | bit : self->buttonsDown_ & ~bit;
    InputEventType type;
    int number = 0;
    if (button == BTN_LEFT) {
        type = down ? InputEventType::leftMouseDown : InputEventType::leftMouseUp;
    } else if (button == BTN_RIGHT) {
        type = down ? InputEventType::rightMouseDown : InputEventType::rightMouseUp;
        number = 1;
    } else {
        // BTN_MIDDLE is button 2, the side buttons follow.
        type = down ? InputEventType::otherMouseDown : InputEventType::otherMouseUp;
        number = button == BTN_MIDDLE ? 2 : 3 + static_cast<int>(button - BTN_SIDE);
    }
    self->post(type, [number](InputEvent& e) {
        e.buttonNumber = number;
        e.clickCount = 1;
    });
}

void SeatPointer::axis(void* data, wl_pointer*, std::uint32_t, std::uint32_t axis, wl_fixed_t value) {
    const double distance = -wl_fixed_to_double(value);
    static_cast<SeatPointer*>(data)->post(InputEventType::scrollWheel, [&](InputEvent& e) {
        if (axis == WL_POINTER_AXIS_VERTICAL_SCROLL) {
            e.scrollingDeltaY = distance;
            e.deltaY = distance / 10;
        } else {
            e.scrollingDeltaX = distance;
            e.deltaX = distance / 10;
        }
    });
}

} // namespace quenbry::platform::wayland
