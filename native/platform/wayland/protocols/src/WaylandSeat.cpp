/*
 * Connects to a Wayland compositor and, in one registry roundtrip, binds its seat and one manager
 * global chosen by the caller, returning the manager as an untyped proxy. open stores the wanted
 * interface and version cap before the roundtrip, because the registry callback reads them while
 * globals are announced. The destructor releases whatever open managed to create, including after
 * a failed open.
 */
#include "WaylandSeat.h"

#include <algorithm>
#include <cstring>

namespace quenbry::platform::wayland {

// Both callbacks receive the WaylandSeat given to wl_registry_add_listener as data; removals of
// globals are ignored.
const wl_registry_listener WaylandSeat::kRegistryListener{&WaylandSeat::global, &WaylandSeat::globalRemove};

WaylandSeat::~WaylandSeat() {
    if (seat != nullptr) {
        wl_seat_destroy(seat);
    }
    if (registry != nullptr) {
        wl_registry_destroy(registry);
    }
    if (display != nullptr) {
        wl_display_flush(display);
        wl_display_disconnect(display);
    }
}

void WaylandSeat::global(void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t version) {
    auto* self = static_cast<WaylandSeat*>(data);
    // Only the first seat and the first matching manager are bound, and later announcements of
    // either are ignored. The seat is bound at version 1 whatever is offered; the manager is bound
    // at the lower of the offered version and maxVersion_.
    if (std::strcmp(interface, wl_seat_interface.name) == 0 && self->seat == nullptr) {
        self->seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    } else if (std::strcmp(interface, self->wanted_->name) == 0 && self->manager_ == nullptr) {
        self->manager_ = wl_registry_bind(registry, name, self->wanted_, std::min(version, self->maxVersion_));
    }
}

void* WaylandSeat::open(const std::string& displayName, const wl_interface& manager, std::uint32_t maxVersion,
                        const std::string& managerName, std::string& error) {
    wanted_ = &manager;
    maxVersion_ = maxVersion;
    display = wl_display_connect(displayName.empty() ? nullptr : displayName.c_str());
    if (display == nullptr) {
        error = "cannot connect to the Wayland display \"" + (displayName.empty() ? std::string("$WAYLAND_DISPLAY") : displayName) + "\"";
        return nullptr;
    }
    registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &kRegistryListener, this);
    // The roundtrip returns after the compositor has announced its globals, so seat and manager_
    // are settled by the checks below.
    if (wl_display_roundtrip(display) < 0) {
        error = "the Wayland compositor did not answer";
        return nullptr;
    }
    if (seat == nullptr) {
        if (manager_ != nullptr) {
            wl_proxy_destroy(static_cast<wl_proxy*>(manager_)); // the connection goes anyway
        }
        error = "the Wayland compositor offers no seat";
        return nullptr;
    }
    if (manager_ == nullptr) {
        error = "the Wayland compositor offers no " + managerName;
        return nullptr;
    }
    return manager_;
}

} // namespace quenbry::platform::wayland
