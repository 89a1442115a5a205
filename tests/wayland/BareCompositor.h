#pragma once

// A Wayland compositor with only the core globals (compositor, shared memory,
// an output, a seat) and none of the wlroots protocols: no layer-shell, no
// virtual keyboard, no data control, as GNOME's mutter offers. Served on a
// thread of its own; the bound objects exist and answer no request.
#include <wayland-server.h>

#include <cstdint>
#include <string>
#include <thread>

namespace quenbry::test {

class BareCompositor {
public:
    BareCompositor() {
        display_ = wl_display_create();
        const char* name = wl_display_add_socket_auto(display_);
        name_ = name != nullptr ? name : "";
        for (const wl_interface* interface : {&wl_compositor_interface, &wl_shm_interface, &wl_output_interface, &wl_seat_interface}) {
            wl_global_create(display_, interface, 1, const_cast<wl_interface*>(interface), &bind);
        }
        thread_ = std::thread([this] { wl_display_run(display_); });
    }
    ~BareCompositor() {
        wl_display_terminate(display_);
        thread_.join();
        wl_display_destroy(display_);
    }
    BareCompositor(const BareCompositor&) = delete;
    BareCompositor& operator=(const BareCompositor&) = delete;

    // Its socket's name (empty when it could not listen).
    const std::string& name() const { return name_; }

private:
    static void bind(wl_client* client, void* interface, std::uint32_t version, std::uint32_t id) {
        wl_resource_create(client, static_cast<const wl_interface*>(interface), static_cast<int>(version), id);
    }
    wl_display* display_ = nullptr;
    std::string name_;
    std::thread thread_;
};

} // namespace quenbry::test
