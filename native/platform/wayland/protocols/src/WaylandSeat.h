#pragma once

#include <wayland-client.h>

#include <cstdint>
#include <string>

namespace quenbry::platform::wayland {

// What each Wayland backend starts from: a connection to the compositor, its
// seat and one manager global of the backend's protocol. A backend's own
// objects are destroyed first (in its destructor, which runs before this
// one); then the seat, the registry and the connection go, after a flush.
struct WaylandSeat {
    wl_display* display = nullptr;
    wl_registry* registry = nullptr;
    wl_seat* seat = nullptr;

    WaylandSeat() = default;
    WaylandSeat(const WaylandSeat&) = delete;
    WaylandSeat& operator=(const WaylandSeat&) = delete;
    ~WaylandSeat();

    // Connects (an empty name: $WAYLAND_DISPLAY), binds the seat and the
    // global `manager` at no more than `maxVersion`; the bound manager, or
    // null with `error` saying what is missing (`managerName` names it).
    void* open(const std::string& displayName, const wl_interface& manager, std::uint32_t maxVersion,
               const std::string& managerName, std::string& error);

private:
    const wl_interface* wanted_ = nullptr;
    std::uint32_t maxVersion_ = 1;
    void* manager_ = nullptr;

    static void global(void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t version);
    static void globalRemove(void*, wl_registry*, std::uint32_t) {}
    static const wl_registry_listener kRegistryListener;
};

} // namespace quenbry::platform::wayland
